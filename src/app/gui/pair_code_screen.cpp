/*
 * Turns keyboard events into up to six digits, sends them as one Code command once they parse, and
 * draws the boxes, a message line and a Cancel button. The typed digits and the submitted mark
 * live in App, so they last from frame to frame; a changed attempt number resets both. Input is
 * read before the boxes are drawn, so a digit shows in the frame that brings it.
 */
#include "gui/pair_code_screen.h"

#include "gui/screens.h"
#include "pair/pairing.h"
#include "texts/texts.h"

namespace ovelt::app {

using base::fill;
using base::text;
using base::TextId;
using toolkit::Rect;

namespace {
constexpr size_t kCodeLength = 6;
}  // namespace

void read_code_input(const toolkit::Context& ctx, std::string& typed_code) {
  for (const auto& event : ctx.events()) {
    if (const auto* typed = std::get_if<platform::TextEvent>(&event)) {
      for (const char c : typed->text) {
        if (c >= '0' && c <= '9') typed_code.push_back(c);
      }
      // With "1234" typed, a text of "5678" leaves "123456"; the digits past the sixth are lost.
      if (typed_code.size() > kCodeLength) typed_code.resize(kCodeLength);
    } else if (const auto* key = std::get_if<platform::KeyEvent>(&event)) {
      if (key->key == platform::Key::Backspace && key->pressed && !typed_code.empty()) {
        typed_code.pop_back();
      }
    }
  }
}

void draw_pair_code_screen(App& app, toolkit::Column& column, std::string_view model,
                           bool wrong_code, uint32_t attempt) {
  // After a send, typing is ignored until a new attempt number arrives, which turns reading on
  // again within the same frame.
  bool read_input = !app.code_submitted;
  if (attempt != app.seen_attempt) {
    app.seen_attempt = attempt;
    app.typed_code.clear();
    app.code_submitted = false;
    read_input = true;
  }
  if (read_input) {
    read_code_input(column.context(), app.typed_code);
    if (const auto code = link::parse_typed_code(app.typed_code)) {
      window_command::Code command;
      for (size_t i = 0; i < kCodeLength; ++i) command.digits[i] = static_cast<char>((*code)[i]);
      // Stays false when send returns false, so the same digits are sent again at the next draw.
      app.code_submitted = app.commands.send(command);
    }
  }

  heading_label(column, fill(text(TextId::WantsToConnect), model));
  body_label(column, text(TextId::TypeTheCode), COLOR_BODY);
  column.add_space(22);

  const Rect area = column.allocate(CODE_AREA_SIZE);
  const size_t typed = app.typed_code.size();
  toolkit::Painter painter = column.painter();
  for (size_t i = 0; i < kCodeLength; ++i) {
    const Rect box =
        Rect::from_min_size({area.min.x + CODE_BOX_LEFT[i], area.min.y}, CODE_BOX_SIZE);
    painter.rect_filled(box, 8, COLOR_CODE_BOX);
    // The next box to fill gets the ring: the fourth with three digits typed, none with six.
    if (typed == i && !app.code_submitted) {
      painter.rect_stroke(box, 8, toolkit::Stroke{1.5f, COLOR_ACCENT});
    } else if (typed > i) {
      painter.text_centered(box.center(), std::string_view(app.typed_code).substr(i, 1),
                            toolkit::FontId{30, bold_family()}, COLOR_HEADING);
    }
  }
  column.add_space(14);

  if (app.code_submitted) {
    body_label(column, text(TextId::Checking), COLOR_BODY);
  } else if (wrong_code) {
    body_label(column, text(TextId::WrongCode), COLOR_ERROR);
  } else {
    body_label(column, " ", COLOR_BODY);
  }
  column.add_space(10);

  // Frameless: its text alone, at the toolkit's text size.
  toolkit::ButtonStyle cancel;
  cancel.text = toolkit::TextStyle{
      {toolkit::DEFAULT_TEXT_SIZE, toolkit::FontFamily::proportional()}, COLOR_BODY};
  if (column.button(text(TextId::Cancel), cancel)) {
    (void)app.commands.send(window_command::Cancel{});
  }
}

}  // namespace ovelt::app

/*
 * Draws the window's content for the current status: the header with its dot, then the one branch
 * of std::visit that fits the status's type. Buttons act from within the draw call: they send a
 * command, flip PAUSED through set_connected, or call end_program. Searching and Streaming also
 * ask for a timed repaint, because their picture changes without input. The heading and body
 * labels and the colours are shared with the pairing-code screen.
 */
#include "gui/screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/pair_code_screen.h"
#include "texts/texts.h"

namespace ovelt::app {

using base::fill;
using base::text;
using base::TextId;
using toolkit::Color32;
using toolkit::Column;
using toolkit::FontFamily;
using toolkit::TextStyle;

namespace {

// About 30 repaints a second, for the dot's pulse.
constexpr auto kSearchingRepaint = std::chrono::milliseconds(33);
// Matches the shortest time between two samples in sample_frame_rate; a faster repaint would show
// the same number.
constexpr auto kStreamingRepaint = std::chrono::seconds(1);
constexpr float kButtonHeight = 38;
constexpr float kSpaceAboveButton = 22;

toolkit::ButtonStyle button_style(Color32 text_color, Color32 fill) {
  toolkit::ButtonStyle button;
  button.text = TextStyle{{15, FontFamily::proportional()}, text_color};
  button.fill = fill;
  button.rounding = 8;
  button.min_size = {150, kButtonHeight};
  return button;
}

// Straight alpha from premultiplied channels, rounded.
Color32 from_premultiplied(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  // Also keeps the division below from dividing by zero.
  if (alpha == 0) return toolkit::TRANSPARENT;
  const auto straight = [alpha](uint8_t channel) {
    // A channel of 40 under alpha 128 gives 40 * 255 / 128 = 79.7, so 80. The cap matters for a
    // channel larger than its alpha, whose result would not fit in a byte.
    return static_cast<uint8_t>(std::min(255.0f, std::round(channel * 255.0f / alpha)));
  };
  return {straight(red), straight(green), straight(blue), alpha};
}

// "{}×{} · {:.0} fps": the frame rate rounded to a whole number.
std::string size_and_rate_line(uint32_t width, uint32_t height, double fps) {
  char rate[32];
  // 59.6 is written as "60". A number too long for the buffer is cut, not written past its end.
  std::snprintf(rate, sizeof rate, "%.0f", fps);
  return std::to_string(width) + "×" + std::to_string(height) + " · " + rate + " fps";
}

// A message from elsewhere above the screen's button: cut with "…" where it would push the
// button out of the window (the log has it whole).
void message_label(Column& column, std::string_view message) {
  // The callers add the space above the button themselves, as a plain 22, so that number and
  // kSpaceAboveButton must change together.
  constexpr float kButtonBelow = kSpaceAboveButton + toolkit::ITEM_SPACING + kButtonHeight;
  column.label_within(message, TextStyle{{15, FontFamily::proportional()}, COLOR_BODY},
                      kButtonBelow);
}

void draw_header(const Status& status, Column& column) {
  const float k = pulse_factor(status, read_input_time(column.context()));
  const toolkit::Rect dot = column.allocate({14, 14});
  column.painter().circle_filled(dot.center(), 6, dot_color(k));
  column.add_space(4);
  column.label("OVELT", TextStyle{{12, FontFamily::proportional()}, COLOR_DIM});
  column.add_space(26);
}

}  // namespace

// install_fonts fills the list under this same key, so the family's name is written only here.
FontFamily bold_family() { return FontFamily::named("bold"); }

void heading_label(Column& column, std::string_view label) {
  column.label(label, TextStyle{{22, bold_family()}, COLOR_HEADING});
  column.add_space(6);
}

void body_label(Column& column, std::string_view label, Color32 color) {
  column.label(label, TextStyle{{15, FontFamily::proportional()}, color});
}

bool primary_button(Column& column, std::string_view label) {
  return column.button(label, button_style(COLOR_BACKGROUND, COLOR_ACCENT));
}

bool secondary_button(Column& column, std::string_view label) {
  toolkit::ButtonStyle button = button_style(COLOR_BODY, toolkit::TRANSPARENT);
  button.outline = toolkit::Stroke{1, COLOR_DIM};
  return column.button(label, button);
}

// No command is sent: the connection thread reads PAUSED at its own steps and leaves or resumes
// its cycle. Without a tray just the mark is skipped.
void set_connected(App& app, bool connected) {
  PAUSED.store(!connected);
  if (app.tray) platform::set_checked(app.tray->connect_item, connected);
}

// At k = 0.35 red becomes 79 * 0.35 + 0.5 = 28.15, cut to 28, and alpha 89.75, cut to 89. Back in
// straight alpha red is 28 * 255 / 89, rounded to 80: the hue stays close to the accent while the
// alpha carries the fade.
Color32 dot_color(float k) {
  const auto channel = [k](uint8_t value) {
    return static_cast<uint8_t>(std::clamp(static_cast<float>(value) * k + 0.5f, 0.0f, 255.0f));
  };
  // The accent colour is opaque: its premultiplied channels are its straight ones.
  return from_premultiplied(channel(COLOR_ACCENT.r), channel(COLOR_ACCENT.g),
                            channel(COLOR_ACCENT.b), channel(COLOR_ACCENT.a));
}

float pulse_factor(const Status& status, double t) {
  if (!std::holds_alternative<status::Searching>(status)) return 1.0f;
  // The absolute sine runs from 0 to 1, so the factor stays between 0.35 and 1 and the dot never
  // vanishes. One pulse takes pi / 2.5, about 1.26 units of t.
  return static_cast<float>(std::abs(std::sin(2.5 * t)) * 0.65 + 0.35);
}

void sample_frame_rate(App& app, platform::Instant now) {
  // A time before the last sample counts as no time passed, so no sample is taken.
  const auto elapsed = std::max(now - app.fps_sample_time, platform::Clock::duration::zero());
  const uint64_t frames = app.shared->frames_sent.load();
  // Until a full second has gone by, the earlier figure stays on the screen.
  if (elapsed < std::chrono::seconds(1)) return;
  // A counter below the last sample gives 0 frames; the unsigned subtraction would otherwise wrap
  // to a huge number.
  const uint64_t sent = frames >= app.fps_sample_frames ? frames - app.fps_sample_frames : 0;
  // Divided by the real elapsed time, not by one second: 90 frames in 1.5 seconds show as 60.
  app.shown_fps = static_cast<double>(sent) / std::chrono::duration<double>(elapsed).count();
  // Time and count move together, so that the next rate compares two values taken at the same
  // moment.
  app.fps_sample_time = now;
  app.fps_sample_frames = frames;
}

void draw_status_screen(const Status& status, App& app, Column& column) {
  toolkit::Context& ctx = column.context();
  // Every screen, and every code request, starts without focus. On the code screen a blank is
  // typed text (which the code drops), never a press.
  const auto* code = std::get_if<status::PairCode>(&status);
  // The index alone would give two code requests in a row the same scope; the attempt number added
  // below tells them apart.
  std::string scope = std::to_string(status.index());
  if (code != nullptr) scope.append(":").append(std::to_string(code->attempt));
  ctx.begin_focus_scope(scope, code == nullptr);
  draw_header(status, column);
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        // The branches are chosen at compile time because each status type has its own fields.
        // There is no final else, so a type without a branch shows the header alone.
        if constexpr (std::is_same_v<Shown, status::Searching>) {
          heading_label(column, text(TextId::LookingForTablet));
          body_label(column, text(TextId::OpenTheApp), COLOR_BODY);
          body_label(column, text(TextId::SameNetwork), COLOR_BODY);
          if (shown.note) {
            column.add_space(18);
            body_label(column, *shown.note, COLOR_DIM);
          }
          // Each draw asks for the next one, so the pulse goes on while this status is shown.
          ctx.request_repaint_after(kSearchingRepaint);
        } else if constexpr (std::is_same_v<Shown, status::PairCode>) {
          draw_pair_code_screen(app, column, shown.model, shown.wrong_code, shown.attempt);
        } else if constexpr (std::is_same_v<Shown, status::PairFailed>) {
          heading_label(column, text(TextId::PairingFailed));
          message_label(column, shown.reason);
          column.add_space(22);
          if (primary_button(column, text(TextId::TryAgain))) {
            (void)app.commands.send(window_command::TryAgain{});
          }
        } else if constexpr (std::is_same_v<Shown, status::Connecting>) {
          heading_label(column, fill(text(TextId::Found), shown.model));
          body_label(column, text(TextId::Connecting), COLOR_BODY);
        } else if constexpr (std::is_same_v<Shown, status::Streaming>) {
          // Sampled before the rate line is built, so that the line shows the new figure at once.
          sample_frame_rate(app, platform::monotonic_now());
          heading_label(column, fill(text(TextId::IsYourSecondScreen), shown.model));
          body_label(column, size_and_rate_line(shown.width, shown.height, app.shown_fps),
                     COLOR_ACCENT);
          column.add_space(22);
          body_label(column, text(TextId::AddedToTheRight), COLOR_BODY);
          column.add_space(4);
          body_label(column, text(TextId::ClosingKeepsRunning), COLOR_DIM);
          column.add_space(22);
          // This only sets the flag; the screen changes when the connection thread publishes
          // Disconnected.
          if (secondary_button(column, text(TextId::Disconnect))) set_connected(app, false);
          ctx.request_repaint_after(kStreamingRepaint);
        } else if constexpr (std::is_same_v<Shown, status::Disconnected>) {
          heading_label(column, text(TextId::Disconnected));
          body_label(column, text(TextId::NotUsedAsSecondScreen), COLOR_BODY);
          column.add_space(22);
          if (primary_button(column, text(TextId::ConnectToTablet))) set_connected(app, true);
        } else if constexpr (std::is_same_v<Shown, status::Failed>) {
          heading_label(column, text(TextId::SomethingWentWrong));
          message_label(column, shown.message);
          column.add_space(22);
          // The button call comes first in the condition, so the button is drawn even when
          // end_program is null.
          if (primary_button(column, text(TextId::Close)) && app.end_program != nullptr) {
            app.end_program();
          }
        }
      },
      status);
}

}  // namespace ovelt::app

/*
 * Draws the window's content for the status it is given: a header with a dot, then the labels and
 * buttons of that status. Clicks act at once, by sending a command, changing PAUSED or calling the
 * program's end function, while the screen itself changes only when another status is passed in.
 * Drawing is done afresh each frame, so screens that change without input ask for their own next
 * repaint. The frame rate comes from comparing two readings of the shared frame counter, with the
 * earlier one kept in App.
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
using toolkit::FontFamily;
using toolkit::RichText;
using toolkit::Ui;

namespace {

// About 30 repaints a second, enough for the dot to pulse smoothly.
constexpr auto kSearchingRepaint = std::chrono::milliseconds(33);
// Equal to the shortest sampling interval in sample_frame_rate, so repainting more often would not
// give a newer number.
constexpr auto kStreamingRepaint = std::chrono::seconds(1);

// The shape both buttons share; the callers add the fill and stroke that set them apart.
toolkit::Button button_style(std::string_view label, Color32 text_color) {
  toolkit::Button button;
  button.text = RichText{std::string(label), 15, FontFamily::proportional(), text_color};
  button.rounding = 8;
  button.min_size = {150, 38};
  return button;
}

// "{}×{} · {:.0} fps": the frame rate rounded to a whole number.
std::string size_and_rate_line(uint32_t width, uint32_t height, double fps) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.0f", fps);
  return std::to_string(width) + "×" + std::to_string(height) + " · " + rate + " fps";
}

void draw_header(const Status& status, Ui& ui) {
  const float k = pulse_factor(status, read_input_time(ui.ctx()));
  const auto dot = ui.allocate_exact_size({14, 14}, toolkit::Sense::Hover);
  ui.painter().circle_filled(dot.rect.center(), 6, dot_color(k));
  ui.add_space(4);
  ui.label(RichText{"OVELT", 12, FontFamily::proportional(), COLOR_DIM});
  ui.add_space(26);
}

}  // namespace

FontFamily bold_family() { return FontFamily::named("bold"); }

void heading_label(Ui& ui, std::string_view label) {
  ui.label(RichText{std::string(label), 22, bold_family(), COLOR_HEADING});
  ui.add_space(6);
}

void body_label(Ui& ui, std::string_view label, Color32 color) {
  ui.label(RichText{std::string(label), 15, FontFamily::proportional(), color});
}

bool primary_button(Ui& ui, std::string_view label) {
  toolkit::Button button = button_style(label, COLOR_BACKGROUND);
  button.fill = COLOR_ACCENT;
  return ui.button(button).clicked;
}

bool secondary_button(Ui& ui, std::string_view label) {
  toolkit::Button button = button_style(label, COLOR_BODY);
  button.fill = toolkit::TRANSPARENT;
  button.stroke = toolkit::Stroke{1, COLOR_DIM};
  return ui.button(button).clicked;
}

void set_connected(App& app, bool connected) {
  // The connection thread polls PAUSED, so the change takes effect at its next check and not on
  // return. The tray mark has to be set here because a click in the window does not flip it;
  // without a tray only that step is skipped.
  PAUSED.store(!connected);
  if (app.tray) platform::set_checked(app.tray->connect_item, connected);
}

Color32 dot_color(float k) {
  // Adding 0.5 makes the truncating cast round to nearest: 195 at k = 0.35 is 68.25, then 68.75,
  // stored as 68. The clamp comes before the cast because converting a float outside the uint8_t
  // range is undefined.
  const auto channel = [k](uint8_t value) {
    return static_cast<uint8_t>(std::clamp(static_cast<float>(value) * k + 0.5f, 0.0f, 255.0f));
  };
  // Alpha is scaled along with the colours, as premultiplied colour requires, so the dot fades
  // towards transparent instead of darkening.
  return {channel(COLOR_ACCENT.r), channel(COLOR_ACCENT.g), channel(COLOR_ACCENT.b),
          channel(COLOR_ACCENT.a)};
}

float pulse_factor(const Status& status, double t) {
  if (!std::holds_alternative<status::Searching>(status)) return 1.0f;
  // The sine's absolute value runs from 0 to 1, so the factor stays between 0.35 and 1 and the dot
  // never vanishes. It repeats each time t grows by pi / 2.5, about 1.26.
  return static_cast<float>(std::abs(std::sin(2.5 * t)) * 0.65 + 0.35);
}

void sample_frame_rate(App& app, platform::Instant now) {
  // A sample time later than now counts as no time passed, which leads to the early return below.
  const auto elapsed = std::max(now - app.fps_sample_time, platform::Clock::duration::zero());
  const uint64_t frames = app.shared->frames_sent.load();
  // Repaints can come much closer together than a second; they keep the old number and the old
  // sample, so the interval goes on growing until it is long enough to measure.
  if (elapsed < std::chrono::seconds(1)) return;
  // The counter is unsigned, so a reading below the last sample is taken as 0 frames instead of
  // wrapping to a huge number. As an example of the rate, 90 frames over 1.5 seconds give 60.
  const uint64_t sent = frames >= app.fps_sample_frames ? frames - app.fps_sample_frames : 0;
  app.shown_fps = static_cast<double>(sent) / std::chrono::duration<double>(elapsed).count();
  app.fps_sample_time = now;
  app.fps_sample_frames = frames;
}

void draw_status_screen(const Status& status, App& app, Ui& ui) {
  draw_header(status, ui);
  toolkit::Context& ctx = ui.ctx();
  std::visit(
      [&](const auto& shown) {
        using Shown = std::decay_t<decltype(shown)>;
        // The chain is resolved at compile time for each status type, so a branch can use fields
        // that only its own type has. A type without a branch would draw the header alone.
        if constexpr (std::is_same_v<Shown, status::Searching>) {
          heading_label(ui, text(TextId::LookingForTablet));
          body_label(ui, text(TextId::OpenTheApp), COLOR_BODY);
          body_label(ui, text(TextId::SameNetwork), COLOR_BODY);
          if (shown.note) {
            ui.add_space(18);
            body_label(ui, *shown.note, COLOR_DIM);
          }
          ctx.request_repaint_after(kSearchingRepaint);
        } else if constexpr (std::is_same_v<Shown, status::PairCode>) {
          draw_pair_code_screen(app, ui, shown.model, shown.wrong_code, shown.attempt);
        } else if constexpr (std::is_same_v<Shown, status::PairFailed>) {
          heading_label(ui, text(TextId::PairingFailed));
          body_label(ui, shown.reason, COLOR_BODY);
          ui.add_space(22);
          if (primary_button(ui, text(TextId::TryAgain))) {
            (void)app.commands.send(window_command::TryAgain{});
          }
        } else if constexpr (std::is_same_v<Shown, status::Connecting>) {
          heading_label(ui, fill(text(TextId::Found), shown.model));
          body_label(ui, text(TextId::Connecting), COLOR_BODY);
        } else if constexpr (std::is_same_v<Shown, status::Streaming>) {
          // Sampled before the label is built, so a new rate shows in this same frame.
          sample_frame_rate(app, platform::monotonic_now());
          heading_label(ui, fill(text(TextId::IsYourSecondScreen), shown.model));
          body_label(ui, size_and_rate_line(shown.width, shown.height, app.shown_fps),
                     COLOR_ACCENT);
          ui.add_space(22);
          body_label(ui, text(TextId::AddedToTheRight), COLOR_BODY);
          ui.add_space(4);
          body_label(ui, text(TextId::ClosingKeepsRunning), COLOR_DIM);
          ui.add_space(22);
          // This screen stays up until the connection thread notices PAUSED and publishes another
          // status.
          if (secondary_button(ui, text(TextId::Disconnect))) set_connected(app, false);
          ctx.request_repaint_after(kStreamingRepaint);
        } else if constexpr (std::is_same_v<Shown, status::Disconnected>) {
          heading_label(ui, text(TextId::Disconnected));
          body_label(ui, text(TextId::NotUsedAsSecondScreen), COLOR_BODY);
          ui.add_space(22);
          if (primary_button(ui, text(TextId::ConnectToTablet))) set_connected(app, true);
        } else if constexpr (std::is_same_v<Shown, status::Failed>) {
          heading_label(ui, text(TextId::SomethingWentWrong));
          body_label(ui, shown.message, COLOR_BODY);
          ui.add_space(22);
          // The button call stands first in the condition because it also draws the button; with
          // the null check first, a missing end_program would hide it.
          if (primary_button(ui, text(TextId::Close)) && app.end_program != nullptr) {
            app.end_program();
          }
        }
      },
      status);
}

}  // namespace ovelt::app

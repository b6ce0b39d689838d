#include "toolkit/run.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "imgui.h"
#include "log/log.h"
#include "platform/clock.h"
#include "platform/tray.h"
#include "texts/texts.h"
#include "toolkit/drawn_record.h"

namespace ovelt::app::toolkit {
namespace {

constexpr std::string_view kDeviceLost = "grafik aygıtı kayboldu, yeniden kuruldu: {}";

// The clear colour as a straight 8-bit colour, when it is opaque and exactly one.
std::optional<Color32> opaque_color(const float (&rgba)[4]) {
  if (rgba[3] != 1.0f) return std::nullopt;
  Color32 color{0, 0, 0, 255};
  uint8_t* channels[] = {&color.r, &color.g, &color.b};
  for (int i = 0; i < 3; ++i) {
    const float value = rgba[i] * 255.0f;
    const float rounded = std::round(value);
    if (rounded < 0 || rounded > 255 || std::abs(value - rounded) > 1e-3f) return std::nullopt;
    *channels[i] = static_cast<uint8_t>(rounded);
  }
  return color;
}

void run_layout_pass(Context& ctx, WindowContent& content, Vec2 display) {
  ImGui::NewFrame();

  // One Dear ImGui window without decoration covers the display; the columns live in it.
  const float scale = ctx.pixels_per_point();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(display.x * scale, display.y * scale));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  Column root(ctx, Rect{{0, 0}, display}, Align::Start, "root");
  content.draw_frame(root);
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::Render();
}

}  // namespace

void run_frame(Context& ctx, WindowContent& content, FrameInput input, Vec2 display) {
  ctx.begin_frame(std::move(input));
  for (int pass = 1;; ++pass) {
    if (ctx.record != nullptr) ctx.record->clear();
    run_layout_pass(ctx, content, display);
    if (!ctx.take_layout_changed()) return;
    if (pass == MAX_LAYOUT_PASSES) {
      // Still moving (a size that depends on its own place): the next frame settles it.
      ctx.request_repaint();
      return;
    }
    ctx.begin_layout_pass();
  }
}

Result<void> run_window_loop(const platform::WindowOptions& window, const float (&clear_rgba)[4],
                             const ContentMaker& make_content) {
  using std::chrono::nanoseconds;
  Context ctx;
  ctx.set_clear_color(opaque_color(clear_rgba));
  auto made = platform::create_gui_shell(window);
  if (!made) return fail(made.error());
  platform::GuiShell& shell = **made;
  ctx.repaint_signal()->set_waker(platform::gui_shell_waker(shell));

  const std::unique_ptr<WindowContent> content = make_content(ctx);

  // What each frame drew, for a test that reads the window's texts and buttons from a file.
  std::optional<DrawnRecordFile> drawn_file = DrawnRecordFile::from_environment();
  std::vector<Drawn> drawn;
  if (drawn_file) ctx.record = &drawn;

  const platform::Instant start = platform::monotonic_now();
  platform::Instant last_frame = start - MIN_FRAME_INTERVAL;
  // When the next frame is due without input; the first comes at once.
  bool frame_due = true;
  platform::Instant next_frame = start;
  std::vector<platform::InputEvent> events;
  bool close_requested = false;
  bool more_input = false;
  bool device_loss_logged = false;

  for (;;) {
    platform::Instant now = platform::monotonic_now();
    nanoseconds timeout = std::chrono::hours(1);
    if (more_input) {
      timeout = nanoseconds::zero();
    } else if (frame_due) {
      timeout = std::max(nanoseconds::zero(), next_frame - now);
    }
    const platform::PumpResult pumped = platform::pump_gui_shell(shell, timeout, events);
    // The tray's handlers run here, between frames.
    platform::dispatch_tray_events();
    more_input = pumped.stopped_early;
    close_requested = close_requested || pumped.close_requested;
    now = platform::monotonic_now();
    bool draw = pumped.redraw || close_requested || ctx.repaint_signal()->take() ||
                (frame_due && now >= next_frame);
    if (!draw) continue;
    if (!platform::gui_shell_visible(shell) && !close_requested) {
      // Nothing to look at: the next frame comes when the window is shown again.
      frame_due = false;
      continue;
    }
    if (now - last_frame < MIN_FRAME_INTERVAL) {
      platform::sleep_for(MIN_FRAME_INTERVAL - (now - last_frame));
    }
    last_frame = platform::monotonic_now();

    const float scale = platform::gui_shell_scale(shell);
    if (ctx.prepare_fonts(scale)) platform::reload_gui_shell_fonts(shell);
    if (auto begun = platform::begin_gui_shell_frame(shell); !begun) return fail(begun.error());
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    FrameInput input{std::chrono::duration<double>(last_frame - start).count(), std::move(events),
                     close_requested};
    events.clear();
    const bool closing = close_requested;
    close_requested = false;
    drawn.clear();
    run_frame(ctx, *content, std::move(input), {display.x / scale, display.y / scale});
    const auto presented = platform::present_gui_shell_frame(shell, clear_rgba);
    if (!presented) return fail(presented.error());
    if (presented->device_lost) {
      // Made again, nothing shown: the frame comes again at once. Said once a run, since a
      // failing driver can lose it again and again.
      if (!device_loss_logged) base::log_line(base::fill(kDeviceLost, *presented->device_lost));
      device_loss_logged = true;
      frame_due = true;
      next_frame = last_frame;
      close_requested = closing;
      continue;
    }
    // After presenting: the file never names what is not on the screen yet.
    if (drawn_file) drawn_file->write(drawn, ctx.pixels_per_point(), {display.x, display.y});

    if (closing && !ctx.close_cancelled()) break;
    const auto delay = ctx.repaint_delay();
    frame_due = delay.has_value();
    if (delay) next_frame = last_frame + *delay;
  }
  return {};
}

}  // namespace ovelt::app::toolkit

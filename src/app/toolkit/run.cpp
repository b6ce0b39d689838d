#include "toolkit/run.h"

#include <algorithm>
#include <optional>

#include "imgui.h"
#include "platform/clock.h"
#include "platform/tray.h"
#include "toolkit/drawn_record.h"

namespace ovelt::app::toolkit {

void run_frame(Context& ctx, WindowContent& content, FrameInput input, Vec2 display) {
  ctx.begin_frame(std::move(input));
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

Result<void> run_window_loop(const platform::WindowOptions& window, const float (&clear_rgba)[4],
                             const ContentMaker& make_content) {
  using std::chrono::nanoseconds;
  Context ctx;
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
    platform::begin_gui_shell_frame(shell);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    FrameInput input{std::chrono::duration<double>(last_frame - start).count(), std::move(events),
                     close_requested};
    events.clear();
    const bool closing = close_requested;
    close_requested = false;
    drawn.clear();
    run_frame(ctx, *content, std::move(input), {display.x / scale, display.y / scale});
    platform::present_gui_shell_frame(shell, clear_rgba);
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

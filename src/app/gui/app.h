// The window's application object: what the toolkit owns for the whole run, and the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/tray.h"
#include "main/status.h"
#include "platform/clock.h"
#include "toolkit/run.h"

namespace ovelt::app {

// Under every frame: the background colour (COLOR_BACKGROUND, opaque), so that the frame that
// covers the whole window needs no fill of its own drawn (half the renderer's pixel work).
inline constexpr float WINDOW_CLEAR_RGBA[4] = {14 / 255.0f, 15 / 255.0f, 17 / 255.0f, 1.0f};

struct App final : toolkit::WindowContent {
  CommandSender commands;
  std::string typed_code;
  std::optional<TrayHandles> tray;
  platform::Instant fps_sample_time;
  uint64_t fps_sample_frames = 0;
  double shown_fps = 0;
  std::shared_ptr<SharedState> shared;
  uint32_t seen_attempt = 0;
  bool code_submitted = false;
  bool first_frame_drawn = false;
  bool start_hidden = false;
  // What the Close button of the failure screen calls; the tests put their own here.
  void (*end_program)() = nullptr;

  App(CommandSender sender, std::shared_ptr<SharedState> state);

  void draw_frame(toolkit::Column& window) override;
};

// The App as create_app makes it: an empty code, the frame-rate sample starting now, start
// hidden only with the background flag and a tray.
App new_app(std::shared_ptr<SharedState> shared, CommandSender commands,
            std::optional<TrayHandles> tray, bool background);

// The per-frame drawing hook.
void update_window(App& app, toolkit::Column& window);
void draw_window_body(const Status& status, App& app, toolkit::Column& body);
// The screen in a column centred both ways on the body's remaining space.
void centered_scope(toolkit::Column& body, const Status& status, App& app);
bool close_requested(const toolkit::Context& ctx);
double read_input_time(const toolkit::Context& ctx);

}  // namespace ovelt::app

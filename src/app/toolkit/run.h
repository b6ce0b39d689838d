// The toolkit's application object and its window loop.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/error.h"
#include "platform/gui_shell.h"
#include "toolkit/context.h"
#include "toolkit/ui.h"

namespace ovelt::app::toolkit {

// What the toolkit calls on the application, in this order each frame: the logic hook, then
// the drawing hook with the window's root UI area.
class AppInterface {
 public:
  virtual ~AppInterface() = default;
  virtual void logic(Context&) {}
  virtual void update(Ui& root) = 0;
  // Called every auto_save_interval between frames and once when the loop ends.
  virtual void save() {}
  virtual void on_exit() {}
  virtual std::chrono::nanoseconds auto_save_interval() const { return std::chrono::seconds(30); }
  // Premultiplied RGBA, 0..1, under everything the frame draws.
  virtual std::array<float, 4> clear_color() const { return {0.1f, 0.1f, 0.1f, 1.0f}; }
  // Whether the toolkit keeps its memory (layout sizes) for the application's life.
  virtual bool persist_gui_memory() const { return true; }
  // Sees the frame's input before the frame.
  virtual void raw_input_hook(Context&, FrameInput&) {}
};

struct CreationContext {
  Context& ctx;
};

using AppCreator = std::function<std::unique_ptr<AppInterface>(CreationContext&)>;

struct NativeOptions {
  platform::WindowOptions window;
};

// Runs one native window on this thread until it is closed (a close request that the frame
// did not cancel). Calls `create` once, when the window and its context exist. Fails at once
// when the window cannot be made.
Result<void> run_native(std::string_view app_name, const NativeOptions& options,
                        const AppCreator& create);

// One frame of the application over a context whose fonts are ready and whose backends (if
// any) started their frame; `display` is the drawing area in logical points. Ends with the
// frame's draw data made.
void run_frame(Context& ctx, AppInterface& app, FrameInput input, Vec2 display);

// The shortest time between two frames: there is no vsync to wait for under every display.
inline constexpr std::chrono::nanoseconds MIN_FRAME_INTERVAL = std::chrono::microseconds(16667);

}  // namespace ovelt::app::toolkit

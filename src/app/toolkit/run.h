// The window loop: frames drawn on input, on a repaint request (at once, after a delay, or from
// another thread through the context's repaint signal), never while the window is hidden.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/error.h"
#include "platform/gui_shell.h"
#include "toolkit/column.h"
#include "toolkit/context.h"

namespace ovelt::app::toolkit {

// What the window shows: drawn each frame into the column that covers the window.
class WindowContent {
 public:
  virtual ~WindowContent() = default;
  virtual void draw_frame(Column& window) = 0;
};

// Called once, when the window and its context exist.
using ContentMaker = std::function<std::unique_ptr<WindowContent>(Context&)>;

// Runs the window on this thread until it is closed (a close request that the frame did not
// cancel). Each frame is drawn over `clear_rgba` (premultiplied, 0..1, as the renderer clears).
// Fails at once, before `make_content` is called, when the window cannot be made.
Result<void> run_window_loop(const platform::WindowOptions& window, const float (&clear_rgba)[4],
                             const ContentMaker& make_content);

// One frame of the content over a context whose fonts are ready and whose backends (if any)
// started their frame; `display` is the drawing area in logical points. Ends with the frame's
// draw data made. A frame whose centred column changed its height is laid out again (its input
// handled once), so that no frame is shown placed from a stale height.
void run_frame(Context& ctx, WindowContent& content, FrameInput input, Vec2 display);

// How often one frame is laid out at most.
inline constexpr int MAX_LAYOUT_PASSES = 3;

// The shortest time between two frames: there is no vsync to wait for under every display.
inline constexpr std::chrono::nanoseconds MIN_FRAME_INTERVAL = std::chrono::microseconds(16667);

}  // namespace ovelt::app::toolkit

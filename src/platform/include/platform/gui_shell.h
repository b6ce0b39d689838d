// The native window that the GUI toolkit draws in: one top-level window, its renderer, and the
// toolkit's platform and renderer backends on the current Dear ImGui context. Windows: Win32
// with Direct3D 11 (a WARP device when no hardware device can be made); the simulated build:
// GLFW with OpenGL 3.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace ovelt::platform {

struct WindowIcon {
  std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel, alpha not premultiplied
  uint32_t width = 0;
  uint32_t height = 0;
};

struct WindowOptions {
  std::string title;
  float inner_width = 0;  // logical points; the window follows its monitor's scale
  float inner_height = 0;
  bool resizable = true;
  bool maximize_button = true;
  std::optional<WindowIcon> icon;
};

// The keyboard input of one frame, in the order it arrived.
// Keys the window acts on; Tab with Shift moves backwards.
enum class Key : uint8_t { Backspace, Other, Tab, Enter, Space };
struct TextEvent {
  std::string text;  // UTF-8, printable characters only
};
struct KeyEvent {
  Key key = Key::Other;
  bool pressed = false;
  bool repeat = false;  // an auto-repeated press
  bool shift = false;   // Shift held at the press
};
using InputEvent = std::variant<TextEvent, KeyEvent>;

struct PumpResult {
  bool redraw = false;           // input, or anything else that changes what the window shows
  bool close_requested = false;  // the user asked to close the window
  bool stopped_early = false;    // stopped after a button or key went down or up; more may wait
};

struct GuiShell;
struct GuiShellDeleter {
  void operator()(GuiShell* shell) const;
};
using GuiShellPtr = std::unique_ptr<GuiShell, GuiShellDeleter>;

// Makes and shows the window with its renderer, and starts the toolkit's backends on the
// current context. Fails, with no window left behind, when either cannot be made.
Result<GuiShellPtr> create_gui_shell(const WindowOptions& options);

// Waits at most `timeout` for the window's messages, then handles them until none is left or
// a mouse button or a key went down or up: the toolkit sees at most one such change a frame, so
// a quick click or key press is never lost. Text and key events are appended to `events`.
PumpResult pump_gui_shell(GuiShell& shell, std::chrono::nanoseconds timeout,
                          std::vector<InputEvent>& events);

// Wakes a waiting pump_gui_shell from any thread; after the shell is gone it does nothing.
class GuiWaker {
 public:
  virtual ~GuiWaker() = default;
  virtual void wake() = 0;
};
std::shared_ptr<GuiWaker> gui_shell_waker(GuiShell& shell);

// Whether the window is shown and not minimized.
bool gui_shell_visible(GuiShell& shell);

// Physical pixels per logical point on the window's monitor.
float gui_shell_scale(GuiShell& shell);

// The backends' part of a new frame: display size, time step, mouse. Fails when the renderer
// cannot be made ready (its buffers resized, or made again after it was lost).
Result<void> begin_gui_shell_frame(GuiShell& shell);

// What presenting a frame found.
struct PresentOutcome {
  // The renderer's device was lost (a driver update, a GPU reset, a switch of GPUs) and made
  // again, so the frame was not shown: why the system says it was lost. Draw the frame again.
  std::optional<std::string> device_lost;
};

// Renders the finished frame over the clear colour (premultiplied RGBA, 0..1) and shows it.
// Fails when a lost renderer cannot be made again, or presenting fails otherwise.
Result<PresentOutcome> present_gui_shell_frame(GuiShell& shell, const float (&clear_rgba)[4]);

// The font atlas was rebuilt: the renderer makes its texture again.
void reload_gui_shell_fonts(GuiShell& shell);

}  // namespace ovelt::platform

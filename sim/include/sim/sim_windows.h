// Control of the simulated desktop's windows and monitors, for tests. Only the Linux build has
// it.
//
// Monitors are the attached displays of the simulated desktop (sim_display.h), the virtual
// screen too once it is attached. A monitor's rectangle is its display's position and size;
// its work area is that rectangle less the insets set here for the display (a taskbar, say;
// none by default). The primary monitor is the one at (0, 0), else the first attached display.
//
// Windows live in this process's memory, in z-order (the order EnumWindows gives), with handles
// above 32 bits. A window's rectangle is kept in screen coordinates; GetWindowPlacement and
// SetWindowPlacement give and take it in workspace coordinates, that is relative to the primary
// monitor's work area, except for tool windows, as the system does.
//
// A process's first use of the windows also adds those of windows.conf in the simulated
// desktop's folder (sim.h), so that a test can give a whole program a desktop: one window per
// line, "window" and then fields key=value, percent-escaped as in desktop.conf (sim_display.h):
// title (UTF-8), class, rect=left,top,right,bottom, visible=0|1, tool=1 (WS_EX_TOOLWINDOW),
// show=normal|maximized|minimized. They take the first handles, in file order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/geometry.h"
#include "platform/monitors.h"

namespace ovelt::sim {

struct SimWindow {
  std::u16string title;  // any UTF-16 units, unpaired surrogates too
  std::u16string class_name = u"SimWindow";
  platform::WindowHandle owner = 0;
  bool visible = true;
  uint32_t ex_style = 0;
  uint32_t cloaked = 0;  // what DwmGetWindowAttribute(WIN_DWMWA_CLOAKED) reads
  // An HRESULT that DwmGetWindowAttribute fails with instead of reading the cloaked state.
  std::optional<int32_t> cloak_query_result;
  platform::Rect rect{100, 100, 900, 700};  // the normal (restored) rectangle, screen coordinates
  uint32_t show_cmd = platform::WIN_SW_SHOWNORMAL;
  platform::Point min_position{-1, -1};
  platform::Point max_position{-1, -1};
  // Last errors that GetWindowPlacement and SetWindowPlacement fail with.
  std::optional<uint32_t> get_placement_error;
  std::optional<uint32_t> set_placement_error;
};

// A new window at the bottom of the z-order; its handle.
platform::WindowHandle add_desktop_window(SimWindow window);
// The window is destroyed: IsWindow is false for its handle from now on.
void close_desktop_window(platform::WindowHandle handle);
std::optional<SimWindow> desktop_window(platform::WindowHandle handle);
void change_desktop_window(platform::WindowHandle handle,
                           const std::function<void(SimWindow&)>& change);
// Every window, in z-order.
std::vector<platform::WindowHandle> desktop_windows();

// The calls that changed a window, in order.
struct SimWindowCall {
  enum class Kind { SetWindowPlacement, ShowWindow };
  Kind kind = Kind::SetWindowPlacement;
  platform::WindowHandle window = 0;
  platform::WindowPlacement placement;  // SetWindowPlacement's argument
  int show_command = 0;                 // ShowWindow's argument
  bool ok = false;
};
std::vector<SimWindowCall> window_calls();

// EnumWindows fails (last error 5) after visiting that many windows.
void set_enum_windows_failure(std::optional<size_t> after);

// The next GetMonitorInfoW calls succeed or fail as listed; later calls behave normally.
void script_monitor_info_results(std::vector<bool> results);

struct WorkAreaInsets {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
void set_work_area_insets(const std::string& display_name, WorkAreaInsets insets);

// The monitor of an attached display; 0 when the display is not attached.
platform::MonitorHandle monitor_of_display(const std::string& display_name);

// Removes every window, the calls, the insets and the failures set above.
void clear_desktop_windows();

}  // namespace ovelt::sim

// Inside the simulated desktop: what window.cpp needs of the desktop windows.
#pragma once

#include <optional>
#include <string>

#include "platform/window.h"
#include "sim/sim_windows.h"

namespace ovelt::sim::detail {

// ShowWindow on a desktop window; false when the handle is not one.
bool show_desktop_window(platform::WindowHandle window, int command);

// One "window" line of windows.conf (sim_windows.h), and the line of a window in that form
// (windows.state, which the stand-in encoder reads).
std::optional<SimWindow> parse_window_line(const std::string& line);
std::string window_line(const SimWindow& window);

}  // namespace ovelt::sim::detail

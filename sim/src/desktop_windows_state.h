// Inside the simulated desktop: what window.cpp needs of the desktop windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "sim/sim_windows.h"

namespace ovelt::sim::detail {

// ShowWindow on a desktop window; false when the handle is not one.
bool show_desktop_window(platform::WindowHandle window, int command);

// The first desktop window (of any class) whose title is exactly the text.
std::optional<platform::WindowHandle> find_desktop_window(std::string_view title);

// One "window" line of windows.conf (sim_windows.h), and the line of a window in that form
// (windows.state, which the stand-in encoder reads).
std::optional<SimWindow> parse_window_line(const std::string& line);
std::string window_line(const SimWindow& window);

}  // namespace ovelt::sim::detail

// Inside the simulated desktop: what window.cpp needs of the desktop windows.
#pragma once

#include <optional>
#include <string_view>

#include "platform/window.h"

namespace ovelt::sim::detail {

// ShowWindow on a desktop window; false when the handle is not one.
bool show_desktop_window(platform::WindowHandle window, int command);

// The first desktop window (of any class) whose title is exactly the text.
std::optional<platform::WindowHandle> find_desktop_window(std::string_view title);

}  // namespace ovelt::sim::detail

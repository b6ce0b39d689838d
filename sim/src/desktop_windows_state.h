// Inside the simulated desktop: what window.cpp needs of the desktop windows.
#pragma once

#include "platform/window.h"

namespace ovelt::sim::detail {

// ShowWindow on a desktop window; false when the handle is not one.
bool show_desktop_window(platform::WindowHandle window, int command);

}  // namespace ovelt::sim::detail

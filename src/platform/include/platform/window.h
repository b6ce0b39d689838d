// Finding the program's top-level window by its class and title and changing how it is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ovelt::platform {

using WindowHandle = uintptr_t;

// ShowWindow commands, with their Windows values.
enum class ShowCommand : int { Hide = 0, ShowMaximized = 3, Show = 5, Restore = 9 };

// FindWindowW(no class, title): the top-level window whose title is exactly the text.
std::optional<WindowHandle> find_window_by_title(std::string_view title);

// FindWindowW(the class of the program's main window, title): the program's own top-level
// window with that title; a window of another class (an Explorer window on a folder of that
// name) is never found.
std::optional<WindowHandle> find_program_window(std::string_view title);

// ShowWindow(window, command).
void show_window(WindowHandle window, ShowCommand command);
void set_foreground_window(WindowHandle window);

}  // namespace ovelt::platform

// The window class of the program's main window, shared by the window that registers it and
// the lookup that must find only that window.
#pragma once

namespace ovelt::platform::win32 {

inline constexpr wchar_t PROGRAM_WINDOW_CLASS[] = L"OveltWindow";

}  // namespace ovelt::platform::win32

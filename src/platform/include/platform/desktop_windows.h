// The desktop's top-level windows: enumeration, the queries of the window list, and placement.
// Each function is one Windows call, taking and returning what that call does; a call that
// fails through the thread's last error gives an error with that code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/error.h"
#include "platform/geometry.h"
#include "platform/window.h"

namespace ovelt::platform {

// EnumWindows' callback: true goes on with the next window.
using EnumWindowsProc = bool (*)(WindowHandle window, intptr_t data);

// EnumWindows(proc, data): calls proc for every top-level window in z-order.
Result<void> enum_windows(EnumWindowsProc proc, intptr_t data);

bool is_window(WindowHandle window);          // IsWindow
bool is_window_visible(WindowHandle window);  // IsWindowVisible

// The Windows values of these calls carry the Windows name behind WIN_, so that they never meet
// the macros of <windows.h>, which any file may include first.
inline constexpr uint32_t WIN_DWMWA_CLOAKED = 14;
inline constexpr uint32_t WIN_GW_OWNER = 4;
inline constexpr int32_t WIN_GWL_EXSTYLE = -20;
inline constexpr uint32_t WIN_WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr uint32_t WIN_SW_SHOWNORMAL = 1;
inline constexpr uint32_t WIN_SW_SHOWMINIMIZED = 2;
inline constexpr uint32_t WIN_SW_SHOWMAXIMIZED = 3;

// DwmGetWindowAttribute(window, attribute, value, size of value): its HRESULT.
int32_t dwm_get_window_attribute(WindowHandle window, uint32_t attribute,
                                 std::span<std::byte> value);

// GetWindowTextLengthW(window).
int32_t get_window_text_length(WindowHandle window);

// GetWindowTextW(window, buffer, buffer size): the number of units copied, without the NUL.
int32_t get_window_text(WindowHandle window, std::span<char16_t> buffer);

// GetWindow(window, command); 0 when there is no such window.
WindowHandle get_window(WindowHandle window, uint32_t command);

// GetWindowLongW(window, index).
int32_t get_window_long(WindowHandle window, int32_t index);

// GetClassNameW(window, buffer, buffer size): the number of units copied, without the NUL.
int32_t get_class_name(WindowHandle window, std::span<char16_t> buffer);

// WINDOWPLACEMENT, field for field. rcNormalPosition is in workspace coordinates.
struct WindowPlacement {
  uint32_t length = 0;
  uint32_t flags = 0;
  uint32_t show_cmd = 0;
  Point min_position;
  Point max_position;
  Rect normal_position;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

inline constexpr uint32_t WINDOWPLACEMENT_SIZE = 44;  // sizeof(WINDOWPLACEMENT)

// GetWindowPlacement(window, placement); the placement's length is read, the rest filled.
Result<void> get_window_placement(WindowHandle window, WindowPlacement& placement);

// SetWindowPlacement(window, placement).
Result<void> set_window_placement(WindowHandle window, const WindowPlacement& placement);

}  // namespace ovelt::platform

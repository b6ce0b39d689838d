/*
 * Finds a window by its title and shows it or brings it to the front, with the HWND carried as a
 * WindowHandle.
 */
#include "platform/window.h"

#include <windows.h>

#include "win32/wide.h"

namespace ovelt::platform {

std::optional<WindowHandle> find_window_by_title(std::string_view title) {
  const std::wstring wide_title = win32::wide(title);
  // A null class name matches windows of any class.
  HWND window = FindWindowW(nullptr, wide_title.c_str());
  if (window == nullptr) return std::nullopt;
  return reinterpret_cast<WindowHandle>(window);
}

void show_window(WindowHandle window, ShowCommand command) {
  ShowWindow(reinterpret_cast<HWND>(window), static_cast<int>(command));
}

void set_foreground_window(WindowHandle window) {
  SetForegroundWindow(reinterpret_cast<HWND>(window));
}

}  // namespace ovelt::platform

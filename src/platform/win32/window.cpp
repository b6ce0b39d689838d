#include "platform/window.h"

#include <windows.h>

#include "win32/wide.h"
#include "win32/window_class.h"

namespace ovelt::platform {

namespace {

std::optional<WindowHandle> find_window(const wchar_t* class_name, std::string_view title) {
  const std::wstring wide_title = win32::wide(title);
  HWND window = FindWindowW(class_name, wide_title.c_str());
  if (window == nullptr) return std::nullopt;
  return reinterpret_cast<WindowHandle>(window);
}

}  // namespace

std::optional<WindowHandle> find_window_by_title(std::string_view title) {
  return find_window(nullptr, title);
}

std::optional<WindowHandle> find_program_window(std::string_view title) {
  return find_window(win32::PROGRAM_WINDOW_CLASS, title);
}

void show_window(WindowHandle window, ShowCommand command) {
  ShowWindow(reinterpret_cast<HWND>(window), static_cast<int>(command));
}

void set_foreground_window(WindowHandle window) {
  SetForegroundWindow(reinterpret_cast<HWND>(window));
}

}  // namespace ovelt::platform

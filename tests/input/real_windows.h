// Real windows of the system's own desktop for the input tests of the Windows build: windows
// of one class, "OveltInputTest" (its name shows in the log lines of a pull), that record the
// characters and key changes they receive, and a message pump.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/unique_handle.h"

// After the program's headers: some of their constants bear names that <windows.h> defines as
// macros.
#include <windows.h>

namespace ovelt::testkit {

using namespace std::chrono_literals;

// A display name that no system has, so that no monitor is the tablet's.
inline const std::string NO_SUCH_DISPLAY = "\\\\.\\OVELT_NO_SUCH_DISPLAY";

struct WindowTraits {
  using value_type = HWND;
  static HWND invalid() { return nullptr; }
  static void close(HWND window) { DestroyWindow(window); }
};
using Window = platform::UniqueHandle<WindowTraits>;

inline std::vector<wchar_t> g_characters;
inline std::vector<std::string> g_keys;  // "down 0x24 extended", "up 0x10"

inline LRESULT CALLBACK record_characters(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CHAR) g_characters.push_back(static_cast<wchar_t>(wparam));
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    char key[32];
    std::snprintf(key, sizeof key, "%s 0x%02X%s", message == WM_KEYDOWN ? "down" : "up",
                  static_cast<unsigned>(wparam), (lparam & (1 << 24)) ? " extended" : "");
    g_keys.emplace_back(key);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

inline const wchar_t* test_class() {
  static const wchar_t* name = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = record_characters;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OveltInputTest";
    RegisterClassW(&window_class);
    return L"OveltInputTest";
  }();
  return name;
}

inline Window make_window(const std::wstring& title, DWORD ex_style = 0, HWND owner = nullptr,
                          RECT rect = {100, 100, 500, 400}, bool visible = true) {
  HWND window = CreateWindowExW(ex_style, test_class(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(window, nullptr);
  if (visible) ShowWindow(window, SW_SHOWNORMAL);
  return Window(window);
}

inline void pump_messages(std::chrono::milliseconds duration,
                          const std::function<bool()>& done = {}) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done && done()) return;
    std::this_thread::sleep_for(5ms);
  }
}

inline platform::WindowHandle handle_of(const Window& window) {
  return reinterpret_cast<platform::WindowHandle>(window.get());
}

}  // namespace ovelt::testkit

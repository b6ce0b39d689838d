// Helpers of the tests under Wine: the registry read back by Wine's own reg.exe, the program's
// window as a test stands it in, and a watcher that sees popup menus open and closes them.
#pragma once

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "win32/window_class.h"

namespace ovelt::testkit {

// Runs Wine's reg.exe in this prefix (what `wine reg ...` runs) and returns its exit code and
// its standard output.
struct RegOutput {
  uint32_t exit_code = 1;
  std::string output;
};
inline RegOutput run_reg(const std::vector<std::string>& arguments) {
  RegOutput result;
  auto started = platform::start_process({"reg.exe", arguments}, nullptr);
  if (!started) return result;
  uint8_t buffer[4096];
  while (true) {
    const auto read = started->output->read(buffer);
    if (!read || *read == 0) break;
    result.output.append(reinterpret_cast<const char*>(buffer), *read);
  }
  if (const auto code = started->process.wait()) result.exit_code = *code;
  return result;
}

// The Run value's data as reg.exe prints it for the running program.
inline std::string run_value_text(std::string_view executable) {
  std::string text = "\"";
  text += executable;
  text += "\" --arka-planda";
  return text;
}

inline constexpr const char* RUN_KEY_PATH =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// `reg query <Run key> /v Ovelt`: the value's type and data as reg.exe prints them, nothing
// when it finds no such value.
struct QueriedValue {
  std::string type;
  std::string data;
};
inline std::optional<QueriedValue> query_run_value() {
  const auto reg = run_reg({"query", RUN_KEY_PATH, "/v", "Ovelt"});
  if (reg.exit_code != 0) return std::nullopt;
  size_t start = 0;
  while (start < reg.output.size()) {
    size_t end = reg.output.find('\n', start);
    if (end == std::string::npos) end = reg.output.size();
    std::string line = reg.output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t name = line.find("Ovelt    REG_");
    if (name == std::string::npos) continue;
    const std::string rest = line.substr(name + 9);
    const size_t gap = rest.find("    ");
    if (gap == std::string::npos) return QueriedValue{rest, ""};
    return QueriedValue{rest.substr(0, gap), rest.substr(gap + 4)};
  }
  return std::nullopt;
}

// A hidden top-level window of the program's class titled "Ovelt", standing in for the
// program's window.
class ProgramWindow {
 public:
  ProgramWindow() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = platform::win32::PROGRAM_WINDOW_CLASS;
    RegisterClassExW(&window_class);
    window_ =
        CreateWindowExW(0, platform::win32::PROGRAM_WINDOW_CLASS, L"Ovelt", WS_OVERLAPPEDWINDOW, 0,
                        0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;
  ~ProgramWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND get() const { return window_; }
  bool visible() const { return IsWindowVisible(window_) != FALSE; }

 private:
  HWND window_ = nullptr;
};

// Watches, from a thread of its own, for popup menus ("#32768" windows) to appear. Each one it
// sees is counted, with whether the program's window was visible at that moment, and closed
// by WM_CANCELMODE to its owner, as a click elsewhere would close it.
class MenuWatcher {
 public:
  MenuWatcher(HWND owner, HWND program_window) {
    thread_ = std::thread([this, owner, program_window] {
      bool open_before = false;
      while (!stop_) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        const bool open = menu != nullptr && IsWindowVisible(menu);
        if (open && !open_before) {
          window_visible_at_open_.push_back(IsWindowVisible(program_window) != FALSE);
          ++openings_;
          PostMessageW(owner, WM_CANCELMODE, 0, 0);
        }
        open_before = open;
        Sleep(10);
      }
    });
  }
  MenuWatcher(const MenuWatcher&) = delete;
  MenuWatcher& operator=(const MenuWatcher&) = delete;
  ~MenuWatcher() { stop(); }

  // Stops watching; the counts are final afterwards.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int openings() const { return openings_; }
  const std::vector<bool>& window_visible_at_open() const { return window_visible_at_open_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> openings_{0};
  std::vector<bool> window_visible_at_open_;
  std::thread thread_;
};

}  // namespace ovelt::testkit

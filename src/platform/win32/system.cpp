#include "platform/system.h"

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <cstdlib>

#include "win32/wide.h"

namespace ovelt::platform {

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(win32::narrow(argv[i]));
  LocalFree(argv);
  return args;
}

namespace {

// GetEnvironmentVariableW: the value's UTF-16 units, nothing when it is not set.
std::optional<std::u16string> env_units(std::string_view name) {
  const std::wstring wide_name = win32::wide(name);
  std::wstring value(256, L'\0');
  while (true) {
    SetLastError(0);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::u16string();
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);
  }
  return std::u16string(value.begin(), value.end());
}

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
  const auto units = env_units(name);
  if (!units) return std::nullopt;
  // A value with an unpaired surrogate is not Unicode text: treat it as not set.
  for (size_t i = 0; i < units->size(); ++i) {
    const char16_t u = (*units)[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units->size() || (*units)[i + 1] < 0xDC00 || (*units)[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return utf16_to_utf8(*units);
}

std::optional<std::string> env_path(std::string_view name) {
  const auto units = env_units(name);
  if (!units) return std::nullopt;
  return utf16_to_wtf8(*units);
}

uint16_t user_default_ui_language() { return GetUserDefaultUILanguage(); }

bool set_per_monitor_dpi_awareness_v2() {
  // Looked up at run time so that the program still loads where the call does not exist.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return false;
  auto set_context = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set_context == nullptr) return false;
  return set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4))) != FALSE;
}

MutexOutcome create_named_mutex(std::string_view name) {
  const std::wstring wide_name = win32::wide(name);
  // The handle is never closed: the system releases it when the process ends.
  HANDLE handle = CreateMutexW(nullptr, TRUE, wide_name.c_str());
  const DWORD last_error = GetLastError();
  return MutexOutcome{handle != nullptr, last_error};
}

std::optional<std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return win32::narrow(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

void exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace ovelt::platform

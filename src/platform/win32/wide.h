// UTF-16 strings as the wide Windows calls take them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/unicode.h"
#include "platform/unique_handle.h"

namespace ovelt::platform::win32 {

// A path from env_path may hold an unpaired surrogate in its WTF-8 form; it reaches the system
// unchanged. For every valid UTF-8 text this is utf8_to_utf16.
inline std::wstring wide(std::string_view utf8) {
  const std::u16string units = wtf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::string narrow(std::wstring_view units) {
  return utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

struct HandleTraits {
  using value_type = HANDLE;
  static HANDLE invalid() { return nullptr; }
  static bool is_valid(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static void close(HANDLE handle) { CloseHandle(handle); }
};

// Owns a kernel handle; CloseHandle when it goes out of scope.
using UniqueHandle = platform::UniqueHandle<HandleTraits>;

}  // namespace ovelt::platform::win32

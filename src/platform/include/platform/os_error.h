// Errors of system calls, with the system's own message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.h"

namespace ovelt::platform {

// An error of a file, socket, pipe or process call: the system's message for the code and
// the code in decimal, with the kind the code maps to and the code itself. On Windows the code is a
// Win32 or Winsock error; in the simulated build it is an errno value. No code maps to Interrupted:
// the backends repeat a call that a signal interrupted and never report it, so that kind is
// left to the program's own errors (a cancelled pairing).
Error os_error(uint32_t code);

// An error of a call that reports a Win32 status code itself (the registry calls): the
// system's message for the code and the code in decimal, as os_error gives them on Windows.
// The simulated build, whose os_error speaks errno, has the messages of the codes its calls
// report.
Error win32_error(uint32_t code);

// os_error of the calling thread's last error (GetLastError / errno).
Error last_os_error();

// The calling thread's last error code.
uint32_t last_error_code();

// HRESULT_FROM_WIN32 of a Win32 error code.
constexpr uint32_t hresult_from_win32(uint32_t code) {
  return (code == 0 || (code & 0x80000000u) != 0) ? code : ((code & 0xFFFFu) | 0x80070000u);
}

// HRESULT_FROM_SETUPAPI of a last error of a SetupAPI or newdev call: SetupAPI's own codes
// (0xE000xxxx: customer and error bits set) become HRESULTs of FACILITY_SETUPAPI (15), whose
// messages the system knows; every other code goes as HRESULT_FROM_WIN32.
constexpr uint32_t hresult_from_setupapi(uint32_t code) {
  constexpr uint32_t setupapi_error_bits = 0x20000000u | 0xC0000000u;
  if ((code & setupapi_error_bits) == setupapi_error_bits) {
    return (code & 0xFFFFu) | (15u << 16) | 0x80000000u;
  }
  return hresult_from_win32(code);
}

// The system's message for an HRESULT followed by the code as "(0x8007000D)".
std::string hresult_text(uint32_t hresult);

// "0x" and eight upper-case hexadecimal digits.
std::string hresult_hex(uint32_t hresult);

// FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, code, language 0):
// the system's message for the code as it stands (line end included); nothing when the system
// has no message for it.
std::optional<std::string> format_message(uint32_t code);

}  // namespace ovelt::platform

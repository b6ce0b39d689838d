#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace ovelt::platform {
namespace {

// No code gives Interrupted (see os_error.h): every call that a signal can interrupt is repeated
// where it is made, so EINTR reaches an error value only as a fault that a test injects.
ErrorKind kind_of(uint32_t code) {
  switch (code) {
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case EAGAIN: return ErrorKind::WouldBlock;
    case ETIMEDOUT: return ErrorKind::TimedOut;
    default: return ErrorKind::Other;
  }
}

// The system's messages for the Win32 codes that the simulated calls report.
std::optional<std::string> known_win32_message(uint32_t code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 6: return "The handle is invalid.";
    case 13: return "The data is invalid.";
    case 87: return "The parameter is incorrect.";
    case 122: return "The data area passed to a system call is too small.";
    case 127: return "The specified procedure could not be found.";
    case 259: return "No more data is available.";
    case 1400: return "Invalid window handle.";
    case 1460: return "This operation returned because the timeout period expired.";
    case 1630: return "Data of this type is not supported.";
    case 0xE0000203: return "The INF file is invalid.";
    case 0xE0000207: return "The device instance already exists.";
    case 0xE000020B: return "The device instance does not exist.";
    default: return std::nullopt;
  }
}

std::string win32_message(uint32_t code) {
  return known_win32_message(code).value_or("Unknown error");
}

// The Win32 or SetupAPI code behind an HRESULT of FACILITY_WIN32 or FACILITY_SETUPAPI, whose
// messages the system gives as the code's own.
uint32_t code_of_hresult(uint32_t hresult) {
  if ((hresult & 0xFFFF0000u) == 0x80070000u) return hresult & 0xFFFFu;
  if ((hresult & 0xFFFF0000u) == 0x800F0000u) return 0xE0000000u | (hresult & 0xFFFFu);
  return hresult;
}

}  // namespace

Error os_error(uint32_t code) {
  char buffer[256];
  const char* message = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return Error{kind_of(code), std::string(message) + " (os error " + std::to_string(code) + ")",
               code};
}

Error win32_error(uint32_t code) {
  const ErrorKind kind = code == 5 ? ErrorKind::PermissionDenied : ErrorKind::Other;
  return Error{kind, win32_message(code) + " (os error " + std::to_string(code) + ")", code};
}

uint32_t last_error_code() { return static_cast<uint32_t>(errno); }

Error last_os_error() { return os_error(static_cast<uint32_t>(errno)); }

std::string hresult_text(uint32_t hresult) {
  const uint32_t code = code_of_hresult(hresult);
  return win32_message(code) + " (" + hresult_hex(hresult) + ")";
}

std::optional<std::string> format_message(uint32_t code) {
  // Like the system: HRESULTs of Win32 errors carry the error's message, which ends with a
  // line break.
  const uint32_t win32 = code_of_hresult(code);
  const auto message = known_win32_message(win32);
  if (!message) return std::nullopt;
  return *message + "\r\n";
}

}  // namespace ovelt::platform

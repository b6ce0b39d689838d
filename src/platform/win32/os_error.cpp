#include "platform/os_error.h"

#include <windows.h>
#include <winsock2.h>

#include "platform/unicode.h"
#include "win32/wide.h"

namespace ovelt::platform {
namespace {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text = win32::narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  // The message ends in a line break; its final period stays ("Access is denied.").
  text.resize(trim_white_space_end(text).size());
  if (text.empty()) text = "unknown error";
  return text;
}

// No code gives Interrupted (see os_error.h). WSAEINTR is a blocking call that was cancelled,
// by another thread closing the socket under it; after that only closing is safe, so it is
// never repeated and keeps the kind Other.
ErrorKind kind_of(uint32_t code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case WSAEACCES: return ErrorKind::PermissionDenied;
    case WSAEWOULDBLOCK: return ErrorKind::WouldBlock;
    case WSAETIMEDOUT:
    case ERROR_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT: return ErrorKind::TimedOut;
    case ERROR_HANDLE_EOF: return ErrorKind::UnexpectedEof;
    default: return ErrorKind::Other;
  }
}

}  // namespace

Error os_error(uint32_t code) {
  return Error{kind_of(code), system_message(code) + " (os error " + std::to_string(code) + ")",
               code};
}

Error win32_error(uint32_t code) { return os_error(code); }

uint32_t last_error_code() { return GetLastError(); }

Error last_os_error() { return os_error(GetLastError()); }

std::optional<std::string> format_message(uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::optional<std::string> text;
  if (length != 0 && buffer != nullptr) text = win32::narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

std::string hresult_text(uint32_t hresult) {
  return system_message(hresult) + " (" + hresult_hex(hresult) + ")";
}

}  // namespace ovelt::platform

#include "dispatch/system_error.h"

#include "platform/os_error.h"
#include "platform/unicode.h"

namespace ovelt::input {

std::string system_error_text(uint32_t hresult) {
  const std::string message = platform::format_message(hresult).value_or(std::string());
  std::string text(trim_white_space_end(message));
  if (!text.empty()) text += ' ';
  text += '(';
  text += platform::hresult_hex(hresult);
  text += ')';
  return text;
}

Error system_error(const Error& failed_call) {
  const uint32_t last_error = failed_call.code.value_or(0);
  return Error{ErrorKind::Other, system_error_text(platform::hresult_from_win32(last_error)),
               last_error};
}

}  // namespace ovelt::input

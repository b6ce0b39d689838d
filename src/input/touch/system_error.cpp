#include "touch/system_error.h"

#include "platform/os_error.h"

namespace ovelt::input {

std::string system_error_text(uint32_t hresult) {
  std::string message = platform::format_message(hresult).value_or(std::string());
  while (!message.empty() &&
         (message.back() == ' ' || message.back() == '\t' || message.back() == '\r' ||
          message.back() == '\n' || message.back() == '\v' || message.back() == '\f')) {
    message.pop_back();
  }
  std::string text = std::move(message);
  if (!text.empty()) text += ' ';
  text += '(';
  text += platform::hresult_hex(hresult);
  text += ')';
  return text;
}

Error system_error(uint32_t last_error) {
  return Error{ErrorKind::Other, system_error_text(platform::hresult_from_win32(last_error))};
}

}  // namespace ovelt::input

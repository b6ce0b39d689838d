#include "platform/process.h"

#include <utility>

namespace ovelt::platform {

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  // Backslashes are literal unless a quote follows them: then each one is doubled, and the
  // quote of the text gets one more backslash in front.
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windows_command_line(const ProcessCommand& command) {
  // The program name is parsed by other rules (no escapes: it runs to the next quote), and a
  // file name cannot hold a quote.
  std::string line = "\"" + command.program + "\"";
  for (const auto& argument : command.arguments) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, KernelHandleTraits::invalid())),
      thread_(std::exchange(other.thread_, KernelHandleTraits::invalid())),
      waited_(std::exchange(other.waited_, false)),
      exit_code_(other.exit_code_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    close();
    process_ = std::exchange(other.process_, KernelHandleTraits::invalid());
    thread_ = std::exchange(other.thread_, KernelHandleTraits::invalid());
    waited_ = std::exchange(other.waited_, false);
    exit_code_ = other.exit_code_;
  }
  return *this;
}

}  // namespace ovelt::platform

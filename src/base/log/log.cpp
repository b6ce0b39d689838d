#include "log/log.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings_dir.h"

namespace ovelt::base {

std::string format_log_line(uint64_t elapsed_ms, std::string_view message) {
  std::string number = std::to_string(elapsed_ms);
  std::string line;
  if (number.size() < 7) line.assign(7 - number.size(), ' ');
  line += number;
  line += ' ';
  // Messages carry texts from outside (a tablet's model, system messages): a line break or
  // another control character in them is written escaped, so one call stays one line.
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      static constexpr char DIGITS[] = "0123456789abcdef";
      line += "\\x";
      line += DIGITS[byte >> 4];
      line += DIGITS[byte & 0xF];
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

void log_line(std::string_view message) {
  static const platform::Instant LOG_START = platform::monotonic_now();
  const auto elapsed = platform::monotonic_now() - LOG_START;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  const std::string line = format_log_line(static_cast<uint64_t>(ms < 0 ? 0 : ms), message);

  const std::string folder = settings_dir();
  (void)platform::create_directories(folder);
  (void)platform::append_file(platform::join_path(folder, "gunluk.txt"), line);
}

}  // namespace ovelt::base

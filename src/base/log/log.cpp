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
  line += message;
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

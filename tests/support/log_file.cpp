#include "support/log_file.h"

#include "log/log.h"
#include "platform/files.h"
#include "support/test_env.h"
#include "util/lines.h"

namespace ovelt::testkit {

std::string log_path(const std::string& appdata) {
  return platform::join_path(platform::join_path(appdata, "Ovelt"), "gunluk.txt");
}

std::optional<std::string> read_log(const std::string& appdata) {
  return read_whole_file(log_path(appdata));
}

std::vector<std::string> log_lines(std::string_view text) {
  const auto lines = base::split_lines(text);
  return std::vector<std::string>(lines.begin(), lines.end());
}

std::string log_message(std::string_view line) {
  // The search starts after the padding: in "  12 ready" the number begins at 2, the space is at 4
  // and "ready" remains. Without such a space the whole line is returned.
  const size_t space = line.find(' ', line.find_first_not_of(' '));
  return std::string(space == std::string_view::npos ? line : line.substr(space + 1));
}

std::string as_logged(std::string_view message) {
  const std::string line = base::format_log_line(0, message);
  return line.substr(8, line.size() - 9);
}

std::vector<std::string> log_messages(const std::string& appdata) {
  std::vector<std::string> messages;
  const auto text = read_log(appdata);
  if (!text) return messages;
  for (const auto& line : log_lines(*text)) messages.push_back(log_message(line));
  return messages;
}

}  // namespace ovelt::testkit

// Log lines that the tablet drives (bad records, failed injections and keys, worker errors),
// limited per stream, so that a misbehaving tablet cannot grow the log without end.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt::base {

// One stream's tablet-driven lines: each kind (the line's template text) is written at most
// LINES_PER_KIND times; the rest are counted, and each kind with lines left out gets one line
// saying how many when the limiter ends. Any thread may log through it.
class TabletLog {
 public:
  static constexpr size_t LINES_PER_KIND = 5;

  TabletLog() = default;
  TabletLog(const TabletLog&) = delete;
  TabletLog& operator=(const TabletLog&) = delete;
  ~TabletLog();

  // Writes the message unless its kind has had its lines in this stream.
  void line(std::string_view kind, std::string_view message);
  void line(std::string_view kind) { line(kind, kind); }

 private:
  struct Kind {
    std::string text;
    size_t written = 0;
    size_t left_out = 0;
  };
  std::mutex lock_;
  std::vector<Kind> kinds_;  // a handful: the program has few such lines
};

// Through the limiter when there is one (a stream's), else straight into the log.
void log_tablet_line(TabletLog* log, std::string_view kind, std::string_view message);
inline void log_tablet_line(TabletLog* log, std::string_view kind) {
  log_tablet_line(log, kind, kind);
}

}  // namespace ovelt::base

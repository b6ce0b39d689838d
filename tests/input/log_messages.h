// The program's log in a settings folder of the test's own, read back line by line.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/test_env.h"

namespace ovelt::testing {

class TestLog {
 public:
  // The log's messages, without their time column.
  std::vector<std::string> messages() const {
    const auto text = read_whole_file(
        platform::join_path(platform::join_path(appdata_.path(), "Ovelt"), "gunluk.txt"));
    std::vector<std::string> out;
    if (!text) return out;
    size_t start = 0;
    while (start < text->size()) {
      size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      const std::string line = text->substr(start, end - start);
      out.push_back(line.size() > 8 ? line.substr(8) : std::string());
      start = end + 1;
    }
    return out;
  }

  size_t count(const std::string& message) const {
    const auto all = messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), message));
  }

  // Waits (real time, at most 20 s) until the message has been logged.
  bool wait_for(const std::string& message) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (count(message) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  TempDir appdata_;
  ScopedEnv appdata_env_{"APPDATA", appdata_.path()};
};

}  // namespace ovelt::testing

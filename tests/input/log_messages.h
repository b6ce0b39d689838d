// The program's log in a settings folder of the test's own, read back by message.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/log_file.h"
#include "support/test_env.h"

namespace ovelt::testing {

class TestLog {
 public:
  // The log's messages, without their time column.
  std::vector<std::string> messages() const { return log_messages(appdata_.path()); }

  size_t count(const std::string& message) const {
    const auto all = messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), message));
  }

 private:
  TempDir appdata_;
  ScopedEnv appdata_env_{"APPDATA", appdata_.path()};
};

}  // namespace ovelt::testing

// A settings folder of the test's own (APPDATA for the life of the object) and the program's
// log in it, read back by message.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_file.h"
#include "support/test_env.h"

namespace ovelt::testkit {

class TestLog {
 public:
  // The log's messages, without their time column.
  std::vector<std::string> messages() const { return log_messages(appdata_.path()); }

  size_t count(const std::string& message) const {
    const auto all = messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), message));
  }

  // The messages one a line, to show with a failed check.
  std::string text() const {
    std::string out;
    for (const auto& message : messages()) out += message + "\n";
    return out;
  }

  // The path of a file in the settings folder.
  std::string file(const std::string& name) const { return appdata_.file(name); }

 private:
  TempDir appdata_;
  ScopedEnv appdata_env_{"APPDATA", appdata_.path()};
};

}  // namespace ovelt::testkit

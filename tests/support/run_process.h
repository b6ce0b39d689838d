// Runs a program of the test to its end and keeps its standard output.
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/byte_streams.h"

namespace ovelt::testkit {

struct FinishedProcess {
  std::string output;
  uint32_t exit_code = 0;
};

// The test helper program ovelt-test-child, built beside the test programs.
inline std::string test_child() {
#ifdef _WIN32
  const char* name = "ovelt-test-child.exe";
#else
  const char* name = "ovelt-test-child";
#endif
  return platform::join_path(platform::parent_folder(platform::executable_path().value_or("")),
                             name);
}

// Nothing when it cannot be started, its output cannot be read or its end not waited for.
inline std::optional<FinishedProcess> run_process(const platform::ProcessCommand& command,
                                                  const platform::OutputFile* errors = nullptr) {
  auto started = platform::start_process(command, errors);
  if (!started) return std::nullopt;
  auto output = read_to_end(*started->output);
  auto code = started->process.wait();
  if (!output || !code) return std::nullopt;
  return FinishedProcess{std::move(*output), *code};
}

}  // namespace ovelt::testkit

// Runs a program of the test to its end and keeps its standard output.
#pragma once

#include <optional>
#include <string>

#include "platform/process.h"
#include "support/byte_streams.h"

namespace ovelt::testing {

struct FinishedProcess {
  std::string output;
  uint32_t exit_code = 0;
};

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

}  // namespace ovelt::testing

// Starting a program of the build from a test and waiting for its exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ovelt::testkit {

// Runs the program with the arguments (no shell), waits at most timeout_ms and returns its
// exit code, or nothing when it could not be started or did not end in time (it is then
// killed). On Windows the calling thread's window messages are handled while it waits, so
// that windows the test made answer the child.
std::optional<int> run_program(const std::string& program, const std::vector<std::string>& args,
                               int timeout_ms = 60000);

// The path of the program "ovelt" of this build (ovelt.exe on Windows).
std::string ovelt_program();

// The program's exit code when it cannot make its window, as where the tests run without a
// display (EXIT_NO_WINDOW of the start-up).
inline constexpr int EXIT_WITHOUT_WINDOW = 1;

}  // namespace ovelt::testkit

// The driver install, remove and presence modes of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ovelt {

// Runs the mode that argument 1 names and returns its exit code; nothing when no mode applies.
std::optional<int> run_driver_command(const std::vector<std::string>& args);

}  // namespace ovelt

/*
 * Answers every argument list with nothing, so no mode runs.
 */
#include "driver/driver_modes.h"

namespace ovelt {

std::optional<int> run_driver_command(const std::vector<std::string>&) { return std::nullopt; }

}  // namespace ovelt

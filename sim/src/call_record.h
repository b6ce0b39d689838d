// Inside the simulated desktop: the run's record of calls for a test that drives a whole
// program from outside (see sim.h, calls.txt).
#pragma once

#include <string_view>

namespace ovelt::sim::detail {

// Appends one line to calls.txt when that file existed at the first call of this process.
void record_call(std::string_view line);

}  // namespace ovelt::sim::detail

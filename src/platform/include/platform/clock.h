// The monotonic clock and sleeps. Every wait of the program goes through here, so that the
// simulated build can run long waits in virtual time.
#pragma once

#include <chrono>

namespace ovelt::platform {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

Instant monotonic_now();
void sleep_for(std::chrono::nanoseconds duration);

}  // namespace ovelt::platform

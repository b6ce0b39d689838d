// The monotonic clock and sleeps. Every wait of the program goes through here, so that the
// simulated build can run long waits in virtual time.
#pragma once

#include <chrono>

namespace ovelt::platform {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

Instant monotonic_now();
void sleep_for(std::chrono::nanoseconds duration);

// Whether someone else may move the clock on while a thread waits (virtual time in the
// simulated build); a wait on it must then look at it again now and then. Never on Windows.
bool clock_can_be_moved();

}  // namespace ovelt::platform

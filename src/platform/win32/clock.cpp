#include "platform/clock.h"

#include <thread>

namespace ovelt::platform {

Instant monotonic_now() { return Clock::now(); }

void sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

bool clock_can_be_moved() { return false; }

}  // namespace ovelt::platform

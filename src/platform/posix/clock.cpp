#include "platform/clock.h"

#include <thread>

#include "posix/hooks.h"

namespace ovelt::platform {

Instant monotonic_now() { return Clock::now() + hooks::clock_offset(); }

void sleep_for(std::chrono::nanoseconds duration) {
  if (hooks::sleep_virtually(duration)) return;
  std::this_thread::sleep_for(duration);
}

bool clock_can_be_moved() { return hooks::clock_is_virtual(); }

}  // namespace ovelt::platform

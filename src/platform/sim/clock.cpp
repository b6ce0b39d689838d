/*
 * Reads time as the real clock plus one offset shared by the whole process. While the virtual
 * clock is on, a sleep adds its length to that offset instead of waiting, so a 5 s sleep moves
 * monotonic_now() on by 5 s at once.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>

#include "sim/sim.h"

namespace ovelt::platform {
namespace {
std::atomic<bool> g_virtual{false};
std::atomic<int64_t> g_offset_ns{0};
}  // namespace

Instant monotonic_now() { return Clock::now() + std::chrono::nanoseconds(g_offset_ns.load()); }

void sleep_for(std::chrono::nanoseconds duration) {
  if (g_virtual.load()) {
    g_offset_ns.fetch_add(duration.count());
    // Let other threads of the test run between two virtual sleeps.
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(duration);
}

}  // namespace ovelt::platform

namespace ovelt::sim {
// Switching leaves the offset as it is, so time does not jump back when real sleeps return.
void use_virtual_clock(bool enabled) { platform::g_virtual.store(enabled); }
bool virtual_clock_enabled() { return platform::g_virtual.load(); }
void advance_clock(std::chrono::nanoseconds duration) {
  platform::g_offset_ns.fetch_add(duration.count());
}
std::chrono::nanoseconds virtual_clock_offset() {
  return std::chrono::nanoseconds(platform::g_offset_ns.load());
}
}  // namespace ovelt::sim

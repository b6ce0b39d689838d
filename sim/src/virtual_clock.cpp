#include <atomic>
#include <thread>

#include "posix/hooks.h"
#include "sim/sim.h"

namespace ovelt::sim {
namespace {
std::atomic<bool> g_virtual{false};
std::atomic<int64_t> g_offset_ns{0};
}  // namespace

void use_virtual_clock(bool enabled) { g_virtual.store(enabled); }
bool virtual_clock_enabled() { return g_virtual.load(); }
void advance_clock(std::chrono::nanoseconds duration) { g_offset_ns.fetch_add(duration.count()); }
std::chrono::nanoseconds virtual_clock_offset() {
  return std::chrono::nanoseconds(g_offset_ns.load());
}
}  // namespace ovelt::sim

namespace ovelt::platform::hooks {

std::chrono::nanoseconds clock_offset() { return sim::virtual_clock_offset(); }

bool clock_is_virtual() { return sim::g_virtual.load(); }

bool sleep_virtually(std::chrono::nanoseconds duration) {
  if (!sim::g_virtual.load()) return false;
  sim::g_offset_ns.fetch_add(duration.count());
  // Let other threads of the test run between two virtual sleeps.
  std::this_thread::yield();
  return true;
}

}  // namespace ovelt::platform::hooks

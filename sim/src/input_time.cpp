/*
 * Provides a 32-bit millisecond tick count that can be set, and a last input tick that can be
 * fixed or made to fail. Setting the count stores an offset from the monotonic clock, so ticks run
 * on from the value given.
 */
#include "platform/input_time.h"

#include <atomic>
#include <chrono>

#include "platform/clock.h"
#include "sim/sim_input.h"

namespace ovelt {
namespace {

std::atomic<uint32_t> g_tick_offset{0};
// A separate flag, because 0 is a valid tick.
std::atomic<bool> g_last_input_set{false};
std::atomic<uint32_t> g_last_input{0};
std::atomic<bool> g_last_input_fails{false};

uint32_t clock_ticks() {
  const auto since = platform::monotonic_now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

namespace platform {

uint32_t tick_count() { return clock_ticks() + g_tick_offset.load(); }

std::optional<uint32_t> last_input_tick() {
  if (g_last_input_fails.load()) return std::nullopt;
  if (!g_last_input_set.load()) return tick_count();
  return g_last_input.load();
}

}  // namespace platform

namespace sim {

// Unsigned wrapping lets the count go back: at 1000 clock ticks, setting 400 stores 4294966696,
// and the sum wraps to 400.
void set_tick_count(uint32_t ticks) { g_tick_offset.store(ticks - clock_ticks()); }

void set_last_input_tick(std::optional<uint32_t> tick) {
  g_last_input.store(tick.value_or(0));
  g_last_input_set.store(tick.has_value());
}

void set_last_input_fails(bool fails) { g_last_input_fails.store(fails); }

}  // namespace sim
}  // namespace ovelt

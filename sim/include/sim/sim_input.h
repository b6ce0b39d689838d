// Control of the simulated user's input times, for tests.
#pragma once

#include <cstdint>
#include <optional>

namespace ovelt::sim {

// Sets the tick count that GetTickCount reports now; it moves on with the monotonic clock
// (virtual time included) and wraps at 2^32.
void set_tick_count(uint32_t ticks);

// The tick of the last input event that GetLastInputInfo reports; nothing (the default): the
// current tick count, a user at work.
void set_last_input_tick(std::optional<uint32_t> tick);

// Makes GetLastInputInfo fail (or succeed again).
void set_last_input_fails(bool fails);

}  // namespace ovelt::sim

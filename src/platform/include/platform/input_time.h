// When the user last gave the system any input, for the tablet's idle message.
#pragma once

#include <cstdint>
#include <optional>

namespace ovelt::platform {

// GetLastInputInfo with a LASTINPUTINFO of size 8: the tick count of the last input event;
// nothing when the call fails.
std::optional<uint32_t> last_input_tick();

// GetTickCount: milliseconds since the system started, wrapping at 2^32.
uint32_t tick_count();

}  // namespace ovelt::platform

/*
 * Reads the system's millisecond tick clock and the tick of the last user input, both wrapping at
 * 32 bits.
 */
#include "platform/input_time.h"

#include <windows.h>

namespace ovelt::platform {

static_assert(sizeof(LASTINPUTINFO) == 8);

std::optional<uint32_t> last_input_tick() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!GetLastInputInfo(&info)) return std::nullopt;
  return info.dwTime;
}

uint32_t tick_count() { return GetTickCount(); }

}  // namespace ovelt::platform

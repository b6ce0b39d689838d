#include "dispatch/tablet_messages.h"

#include "commands/tablet_commands.h"
#include "commands/window_pull.h"

namespace ovelt::input {

TabletMessage classify_payload(std::span<const uint8_t> payload) {
  if (payload.empty()) return EmptyPayload{};
  if (payload[0] == KEYBOARD_RECORD_MESSAGE) return KeyboardRecordMessage{payload.subspan(1)};
  if (payload[0] == ORIENTATION_MESSAGE) {
    if (payload.size() != 2 || payload[1] > 3) return BadOrientationMessage{};
    return OrientationMessage{payload[1]};
  }
  if (payload.size() == 9 && payload[0] == WINDOW_PULL_MESSAGE) {
    uint64_t handle = 0;
    for (size_t i = 1; i < 9; ++i) handle = (handle << 8) | payload[i];
    return WindowPullMessage{handle};
  }
  if (payload.size() == 2 && payload[0] == TABLET_COMMAND_MESSAGE) {
    return TabletCommand{payload[1]};
  }
  return TouchFrameMessage{payload};
}

}  // namespace ovelt::input

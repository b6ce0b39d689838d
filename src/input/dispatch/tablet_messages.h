// What the tablet sends after the link handshake, told apart by first byte and length.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "display/rotation.h"

namespace ovelt::input {

inline constexpr uint8_t KEYBOARD_RECORD_MESSAGE = 0xFD;
inline constexpr uint8_t ORIENTATION_MESSAGE = 0xFF;

struct EmptyPayload {
  friend bool operator==(const EmptyPayload&, const EmptyPayload&) = default;
};
// 0xFD and the keyboard record after it (of any length, none too).
struct KeyboardRecordMessage {
  std::span<const uint8_t> record;
  friend bool operator==(const KeyboardRecordMessage& a, const KeyboardRecordMessage& b) {
    return a.record.data() == b.record.data() && a.record.size() == b.record.size();
  }
};
// 0xFF and the quarter turns 0..3.
struct OrientationMessage {
  screen::QuarterTurns quarter_turns = 0;
  friend bool operator==(const OrientationMessage&, const OrientationMessage&) = default;
};
// 0xFF of another length, or a value above 3.
struct BadOrientationMessage {
  friend bool operator==(const BadOrientationMessage&, const BadOrientationMessage&) = default;
};
// 0xFC and a 64-bit big-endian window handle, 9 bytes in all.
struct WindowPullMessage {
  uint64_t handle = 0;
  friend bool operator==(const WindowPullMessage&, const WindowPullMessage&) = default;
};
// 0xFE and a command code, 2 bytes in all.
struct TabletCommand {
  uint8_t code = 0;
  friend bool operator==(const TabletCommand&, const TabletCommand&) = default;
};
// Everything else: a touch frame, to be checked when it is applied.
struct TouchFrameMessage {
  std::span<const uint8_t> frame;
  friend bool operator==(const TouchFrameMessage& a, const TouchFrameMessage& b) {
    return a.frame.data() == b.frame.data() && a.frame.size() == b.frame.size();
  }
};

using TabletMessage =
    std::variant<EmptyPayload, KeyboardRecordMessage, OrientationMessage, BadOrientationMessage,
                 WindowPullMessage, TabletCommand, TouchFrameMessage>;

// The kind of a payload, tested in this order: empty; 0xFD; 0xFF; 9 bytes starting 0xFC;
// 2 bytes starting 0xFE; anything else is a touch frame. The spans point into the payload.
TabletMessage classify_payload(std::span<const uint8_t> payload);

}  // namespace ovelt::input

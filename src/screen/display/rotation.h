// Rotation of the virtual screen: the orientation in quarter turns, what DXGI reports for an
// output, and the step that follows the tablet's requested orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovelt::screen {

// Quarter turns of the screen, 0 to 3 (DMDO_DEFAULT, DMDO_90, DMDO_180, DMDO_270).
using QuarterTurns = uint8_t;

// What DXGI reports for an output: its rotation as quarter turns and its desktop size.
struct DxgiState {
  QuarterTurns quarter_turns = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const DxgiState&, const DxgiState&) = default;
};

// DXGI_MODE_ROTATION as quarter turns: identity and unspecified are 0, unknown values too.
QuarterTurns quarter_turns_from_dxgi(uint32_t rotation);

// The state of the DXGI output with that device name; nothing when there is none or DXGI fails.
std::optional<DxgiState> dxgi_rotation(const std::string& name);

// True as soon as DXGI reports the expected quarter turns, polling 60 times 50 ms apart;
// false (and a log line) after that.
bool wait_for_rotation(const std::string& name, QuarterTurns expected);

// The text form of a DXGI state in the log: "yok" when there is none.
std::string dxgi_state_text(const std::optional<DxgiState>& state);

// Run by the stream loop before each encoder start: when the requested rotation differs from
// the current one, attaches the screen again at the requested orientation, waits for DXGI to
// show it and logs the outcome. The current rotation becomes the requested one either way.
void follow_requested_rotation(const std::string& device_name, uint32_t width, uint32_t height,
                               QuarterTurns& current, QuarterTurns requested);

}  // namespace ovelt::screen

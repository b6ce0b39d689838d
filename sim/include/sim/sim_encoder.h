// What the simulated desktop's stand-in encoder is told to do wrong, for tests, and what it
// draws. The word lives in $OVELT_SIM_DIR/encoder.txt, so that every encoder process of the run
// reads it at its start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace ovelt::sim {

// The misbehaviour word of the stand-in encoder (see tools/sim-encoder); empty: behave.
void set_encoder_misbehaviour(std::string_view word);
std::optional<std::string> encoder_misbehaviour();

// What a DXGI output of the simulated desktop shows at this moment: its rectangle on the
// desktop and the windows shown there, bottom first, each with its title and the rectangle it
// covers (a maximized window its monitor's). Read from the desktop's folder, so that the
// encoder's process sees the program's windows: windows.state, which the process that uses the
// windows rewrites on every change, else windows.conf. Nothing when there is no such output.
struct ShownWindow {
  std::string title;  // UTF-8
  platform::Rect rect;
  bool operator==(const ShownWindow&) const = default;
};
struct OutputPicture {
  platform::Rect area;
  std::vector<ShownWindow> windows;
  bool operator==(const OutputPicture&) const = default;
};
std::optional<OutputPicture> output_picture(uint32_t adapter_index, uint32_t output_index);

}  // namespace ovelt::sim

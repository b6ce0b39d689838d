// The picture the Linux stand-in encoder sends: the part of the simulated desktop that its
// output shows (the desktop's colour, and the windows placed there with their title bars and
// titles), as the planes of one yuv420p frame.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sim_encoder.h"

namespace ovelt::standin {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// The colours, as the whole-program test looks for them in the decoded frame.
inline constexpr Rgb DESKTOP_COLOUR{16, 74, 110};
inline constexpr Rgb TITLE_BAR_COLOUR{45, 125, 210};
inline constexpr Rgb TITLE_TEXT_COLOUR{255, 255, 255};
inline constexpr Rgb WINDOW_COLOUR{246, 246, 246};
inline constexpr Rgb BORDER_COLOUR{40, 40, 40};
inline constexpr int32_t TITLE_BAR_HEIGHT = 32;

// Y, then U, then V (BT.601, limited range, as the decoder reads them back); the chroma planes
// of (width + 1) / 2 by (height + 1) / 2.
std::vector<uint8_t> draw_output(const sim::OutputPicture& picture, uint32_t width,
                                 uint32_t height);

}  // namespace ovelt::standin

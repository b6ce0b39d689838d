// A stand-in for the program's icon until the drawn picture exists: the same record, 64 × 64
// RGBA pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace ovelt::app {

struct AppIcon {
  std::vector<uint8_t> pixels;  // rows top first, 4 bytes a pixel (red, green, blue, alpha)
  uint32_t width = 0;
  uint32_t height = 0;
};

// A new copy of the picture each time.
AppIcon app_icon();

}  // namespace ovelt::app

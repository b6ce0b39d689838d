// The program's icon: the window's and the tray's.
#pragma once

#include <cstdint>
#include <vector>

namespace ovelt::app {

struct AppIcon {
  std::vector<uint8_t> pixels;  // rows top first, 4 bytes a pixel (red, green, blue, alpha)
  uint32_t width = 0;
  uint32_t height = 0;
};

// A new copy of the 64 x 64 picture each time: a monitor with a tablet standing in front of its
// lower right corner.
AppIcon app_icon();
// The same picture drawn at `size` x `size` pixels (16 to 256), its dark outlines at least one
// pixel wide, so that the near-white frame stands out on a light taskbar too.
AppIcon app_icon_at(uint32_t size);

}  // namespace ovelt::app

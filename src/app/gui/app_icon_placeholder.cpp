#include "gui/app_icon_placeholder.h"

namespace ovelt::app {

AppIcon app_icon() {
  // A light-blue screen in a near-white frame on a transparent background.
  constexpr uint32_t size = 64;
  AppIcon icon{std::vector<uint8_t>(size * size * 4, 0), size, size};
  for (uint32_t y = 9; y <= 45; ++y) {
    for (uint32_t x = 4; x <= 54; ++x) {
      const bool screen = x >= 6 && x <= 50 && y >= 12 && y <= 38;
      uint8_t* pixel = &icon.pixels[(y * size + x) * 4];
      pixel[0] = screen ? 0x8F : 0xFC;
      pixel[1] = screen ? 0xD2 : 0xFC;
      pixel[2] = screen ? 0xE7 : 0xFB;
      pixel[3] = 255;
    }
  }
  return icon;
}

}  // namespace ovelt::app

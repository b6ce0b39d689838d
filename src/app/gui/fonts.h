// The window's typefaces and visuals, and the program's icon.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/context.h"

namespace ovelt::app {

inline constexpr std::string_view FONTS_FOLDER_TEMPLATE = "C:\\Windows\\Fonts\\{}";

// Segoe UI for the proportional family and Segoe UI Semibold for "bold", each ahead of the
// toolkit's default list and only when its file can be read; then the dark visuals.
void install_fonts(toolkit::Context& ctx);

struct Icon {
  std::vector<uint8_t> pixels;  // 64 rows of 64 RGBA pixels, top row first, straight alpha
  uint32_t width = 0;
  uint32_t height = 0;
};

// A new copy of the program's 64 x 64 picture: a monitor with a tablet standing in front of
// its lower right corner.
Icon app_icon();

}  // namespace ovelt::app

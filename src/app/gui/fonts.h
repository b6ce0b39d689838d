// The window's typefaces and visuals.
#pragma once

#include <string_view>

#include "toolkit/context.h"

namespace ovelt::app {

inline constexpr std::string_view FONTS_FOLDER_TEMPLATE = "C:\\Windows\\Fonts\\{}";

// Segoe UI for the proportional family and Segoe UI Semibold for "bold", each ahead of the
// toolkit's default list and only when its file can be read; then the dark visuals.
void install_fonts(toolkit::Context& ctx);

}  // namespace ovelt::app

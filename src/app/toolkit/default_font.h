// The toolkit's default font and its bold face, compiled into the program at build time from a
// font package's TrueType files.
#pragma once

#include <span>

namespace ovelt::ui_font {

std::span<const unsigned char> default_font_bytes();
std::span<const unsigned char> bold_font_bytes();

}  // namespace ovelt::ui_font

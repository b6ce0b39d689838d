// The toolkit's default font, compiled into the program at build time from a font package's
// TrueType file.
#pragma once

#include <span>

namespace ovelt::ui_font {

std::span<const unsigned char> default_font_bytes();

}  // namespace ovelt::ui_font

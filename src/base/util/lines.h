// Texts as lines.
#pragma once

#include <string_view>
#include <vector>

namespace ovelt::base {

// The text cut at each LF, every line without its LF and a CR right before it; text after the
// last LF is a last line, as it stands, when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace ovelt::base

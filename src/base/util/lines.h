// Texts as lines.
#pragma once

#include <string_view>
#include <vector>

namespace ovelt::base {

// Calls visit with each line of the text in order, one at a time (no list of all lines is
// made): the text cut at each LF, every line without its LF and a CR right before it; text
// after the last LF is a last line, as it stands, when it is not empty.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf == std::string_view::npos) {
      text = {};
    } else {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      text.remove_prefix(lf + 1);
    }
    visit(line);
  }
}

// The lines of the text as for_each_line gives them, in a list.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace ovelt::base

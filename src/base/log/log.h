// The program's log, "gunluk.txt" in the settings folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovelt::base {

// Appends "<ms since the first call, 7 columns> <message>\n". Never fails its caller.
void log_line(std::string_view message);

// The text of one log line for the elapsed milliseconds. Line breaks and other C0 controls of
// the message (a tab excepted) and DEL are written as \n, \r and \xNN, a byte that is not
// part of valid UTF-8 as \xNN, C1 controls, U+2028, U+2029 and the bidirectional controls as
// \uNNNN, and a backslash as two.
std::string format_log_line(uint64_t elapsed_ms, std::string_view message);

}  // namespace ovelt::base

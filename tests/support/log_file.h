// The program's log as the tests read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt::testkit {

// The log that the program writes while APPDATA is the given folder: <appdata>/Ovelt/gunluk.txt.
std::string log_path(const std::string& appdata);

// That log's whole text; nothing when it cannot be read.
std::optional<std::string> read_log(const std::string& appdata);

// A log text split into its lines (as base::split_lines cuts them).
std::vector<std::string> log_lines(std::string_view text);

// A log line's message: what follows its column of elapsed milliseconds.
std::string log_message(std::string_view line);

// A message as a log line carries it (escaped as the log escapes it: a device name's
// backslashes doubled, for instance).
std::string as_logged(std::string_view message);

// The messages of the log below appdata, in order; none when it cannot be read.
std::vector<std::string> log_messages(const std::string& appdata);

}  // namespace ovelt::testkit

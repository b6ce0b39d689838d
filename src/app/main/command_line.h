// Reading the command line into the connection thread's settings.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ovelt::app {

struct Resolution {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Resolution&) const = default;
};

struct Config {
  std::string bitrate = "15M";
  std::optional<std::string> ip;
  std::optional<Resolution> resolution;
};

// The argument after an option, consuming it; the message "{} bir değer bekliyor" when none
// is left.
std::expected<std::string, std::string> option_value(std::span<const std::string>& rest,
                                                     const std::string& option);

// Reads the arguments after the program path (args[0]); the first problem's message ends it.
std::expected<Config, std::string> read_command_line(const std::vector<std::string>& args);

}  // namespace ovelt::app

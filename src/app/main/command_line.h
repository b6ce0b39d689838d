// Reading the command line, once: which mode this run is, and the connection thread's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace ovelt::app {

inline constexpr std::string_view BACKGROUND_OPTION = "--arka-planda";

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

namespace run_mode {

// The driver modes take their INF path unchanged.
struct DriverInstall {
  std::string inf_path;
};
struct DriverRemove {
  std::string inf_path;
};
struct DriverPresent {};

// The program with its window. A bad command line does not stop it: the error's text is shown
// as Failed and no connection thread starts.
struct Window {
  Result<Config> config;
  bool background = false;
};

}  // namespace run_mode

using RunMode = std::variant<run_mode::DriverInstall, run_mode::DriverRemove,
                             run_mode::DriverPresent, run_mode::Window>;

// What this run does, from the whole command line (the program path first): the driver mode
// that argument 1 names, else the window.
RunMode read_command_line(const std::vector<std::string>& args);

// The window's settings from the arguments after the program path (args[0]); the first
// problem's message ends the reading.
Result<Config> read_config(const std::vector<std::string>& args);

// True when any argument, the program path included, is exactly "--arka-planda".
bool has_background_flag(const std::vector<std::string>& args);

// The argument after an option, consuming it; the message "{} bir değer bekliyor" when none
// is left.
Result<std::string> option_value(std::span<const std::string>& rest, const std::string& option);

}  // namespace ovelt::app

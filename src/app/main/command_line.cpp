/*
 * Sorts a run into a driver mode or the window, and turns the window's options into a Config.
 * read_command_line looks at argument 1 first, so a run that matches a driver mode never reaches
 * the option parsing. Problems travel as Result values with a text for the user, and the first one
 * ends the reading.
 */
#include "main/command_line.h"

#include "driver/driver_modes.h"
#include "texts/texts.h"
#include "util/parse.h"

namespace ovelt::app {

using base::fill;
using base::parse_u32;

namespace {

Error command_line_error(std::string text) { return Error{ErrorKind::Other, std::move(text)}; }

Result<Resolution> parse_resolution(const std::string& value) {
  // Splits at the first small x: "1920x1200" gives "1920" and "1200". Whatever follows that x goes
  // to parse_u32 as one piece.
  const size_t x = value.find('x');
  if (x == std::string::npos) return fail(command_line_error("--cozunurluk 1920x1200 gibi olmalı"));
  const auto width = parse_u32(std::string_view(value).substr(0, x));
  if (!width) return fail(command_line_error("genişlik sayı değil"));
  const auto height = parse_u32(std::string_view(value).substr(x + 1));
  if (!height) return fail(command_line_error("yükseklik sayı değil"));
  return Resolution{*width, *height};
}

}  // namespace

Result<std::string> option_value(std::span<const std::string>& rest, const std::string& option) {
  if (rest.empty()) return fail(command_line_error(fill("{} bir değer bekliyor", option)));
  // The argument is taken as it stands, even when it looks like an option itself.
  std::string value = rest.front();
  rest = rest.subspan(1);
  return value;
}

Result<Config> read_config(const std::vector<std::string>& args) {
  Config config;
  std::span<const std::string> rest(args);
  // Drops the program path; the test is needed because subspan(1) on an empty span is undefined.
  if (!rest.empty()) rest = rest.subspan(1);
  // Each pass takes one option and, through option_value, its value. An option given twice keeps
  // the later value.
  while (!rest.empty()) {
    const std::string arg = rest.front();
    rest = rest.subspan(1);
    if (arg == "--cozunurluk") {
      auto value = option_value(rest, arg);
      if (!value) return fail(std::move(value.error()));
      auto resolution = parse_resolution(*value);
      if (!resolution) return fail(std::move(resolution.error()));
      config.resolution = *resolution;
    } else if (arg == "--bit-hizi") {
      auto value = option_value(rest, arg);
      if (!value) return fail(std::move(value.error()));
      config.bitrate = std::move(*value);
    } else if (arg == "--ip") {
      auto value = option_value(rest, arg);
      if (!value) return fail(std::move(value.error()));
      config.ip = std::move(*value);
    } else if (arg == BACKGROUND_OPTION) {
      // Taken by has_background_flag for the background start.
    } else {
      return fail(command_line_error(
          fill("bilinmeyen: {}\nKullanım: ovelt [--cozunurluk 1920x1200] [--bit-hizi 15M] [--ip "
               "192.168.1.21]",
               arg)));
    }
  }
  return config;
}

bool has_background_flag(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == BACKGROUND_OPTION) return true;
  }
  return false;
}

RunMode read_command_line(const std::vector<std::string>& args) {
  // Argument 1 names a driver mode, compared exactly; arguments after the ones a mode needs are
  // ignored. A mode without its INF path is no mode: the window starts (and reports it).
  if (args.size() >= 2) {
    const std::string& mode = args[1];
    // Needs no path, so it is tested before the count of three.
    if (mode == screen::DRIVER_PRESENT_MODE) return run_mode::DriverPresent{};
    if (args.size() >= 3) {
      if (mode == screen::DRIVER_INSTALL_MODE) return run_mode::DriverInstall{args[2]};
      if (mode == screen::DRIVER_REMOVE_MODE) return run_mode::DriverRemove{args[2]};
    }
  }
  // The flag is read from the raw arguments and not from Config, so a background start is known
  // even when read_config fails.
  return run_mode::Window{read_config(args), has_background_flag(args)};
}

}  // namespace ovelt::app

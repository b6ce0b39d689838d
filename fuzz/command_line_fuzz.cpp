// The command line as Windows hands it over: UTF-16 units (any, unpaired surrogates included),
// here one argument after another with a NUL unit between them, taken as UTF-8 and read into
// the run's mode: a driver mode with its INF path, or the window with the connection thread's
// settings.
#include "fuzz_support.h"
#include "main/command_line.h"
#include "platform/unicode.h"

using namespace ovelt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"C:\\Program Files\\Ovelt\\ovelt.exe"};
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) {
      args.push_back(utf16_to_utf8(units));
      units.clear();
    } else {
      units += unit;
    }
  }
  args.push_back(utf16_to_utf8(units));
  for (const std::string& arg : args) FUZZ_CHECK(is_valid_utf8(arg));

  const app::RunMode mode = app::read_command_line(args);
  // Only argument 1 names a driver mode, and a mode's INF path is argument 2 unchanged.
  if (std::holds_alternative<app::run_mode::DriverPresent>(mode)) {
    FUZZ_CHECK(args[1] == "--surucu-var-mi");
    return 0;
  }
  if (const auto* install = std::get_if<app::run_mode::DriverInstall>(&mode)) {
    FUZZ_CHECK(args[1] == "--surucu-kur" && install->inf_path == args[2]);
    return 0;
  }
  if (const auto* remove = std::get_if<app::run_mode::DriverRemove>(&mode)) {
    FUZZ_CHECK(args[1] == "--surucu-kaldir" && remove->inf_path == args[2]);
    return 0;
  }
  const auto& window = std::get<app::run_mode::Window>(mode);
  FUZZ_CHECK(args.size() < 2 || args[1] != "--surucu-var-mi");
  FUZZ_CHECK(args.size() < 3 || (args[1] != "--surucu-kur" && args[1] != "--surucu-kaldir"));
  FUZZ_CHECK(window.background == app::has_background_flag(args));
  const auto& config = window.config;
  if (!config) {
    FUZZ_CHECK(!config.error().text.empty());
    return 0;
  }
  // Every value comes from an argument that followed its option.
  auto follows = [&](const std::string& option, const std::string& value) {
    for (size_t i = 1; i + 1 < args.size(); ++i) {
      if (args[i] == option && args[i + 1] == value) return true;
    }
    return false;
  };
  FUZZ_CHECK(config->bitrate == "15M" || follows("--bit-hizi", config->bitrate));
  if (config->ip) FUZZ_CHECK(follows("--ip", *config->ip));
  if (config->resolution) {
    FUZZ_CHECK(std::find(args.begin() + 1, args.end(), "--cozunurluk") != args.end());
  }
  return 0;
}

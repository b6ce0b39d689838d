// The command line as Windows hands it over: UTF-16 units (any, unpaired surrogates included),
// here one argument after another with a NUL unit between them, taken as UTF-8 and read into
// the connection thread's settings.
#include "fuzz_support.h"
#include "main/command_line.h"
#include "main/startup.h"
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

  (void)app::has_background_flag(args);
  const auto config = app::read_command_line(args);
  if (!config) {
    FUZZ_CHECK(!config.error().empty());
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

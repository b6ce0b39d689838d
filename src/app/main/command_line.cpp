/*
 * Walks the arguments once from left to right and fills a Config, whose defaults stay for options
 * not given. Options and their values are taken off the front of one shared span, so after a value
 * the loop sees the next option. A repeated option overwrites the earlier value. The first problem
 * returns its message in place of the Config, so callers never get a half-filled one.
 */
#include "main/command_line.h"

#include "texts/texts.h"
#include "util/parse.h"

namespace ovelt::app {

using base::fill;
using base::parse_u32;

std::expected<std::string, std::string> option_value(std::span<const std::string>& rest,
                                                     const std::string& option) {
  if (rest.empty()) return std::unexpected(fill("{} bir değer bekliyor", option));
  // The next argument is taken whatever it looks like: after "--ip", a following "--bit-hizi"
  // becomes the address.
  std::string value = rest.front();
  rest = rest.subspan(1);
  return value;
}

namespace {

std::expected<Resolution, std::string> parse_resolution(const std::string& value) {
  // Splits at the first lowercase x: in "1920x1200" x is 4, giving "1920" and "1200". A second x
  // would land in the height text.
  const size_t x = value.find('x');
  if (x == std::string::npos) return std::unexpected("--cozunurluk 1920x1200 gibi olmalı");
  const auto width = parse_u32(std::string_view(value).substr(0, x));
  if (!width) return std::unexpected("genişlik sayı değil");
  const auto height = parse_u32(std::string_view(value).substr(x + 1));
  if (!height) return std::unexpected("yükseklik sayı değil");
  return Resolution{*width, *height};
}

}  // namespace

std::expected<Config, std::string> read_command_line(const std::vector<std::string>& args) {
  Config config;
  std::span<const std::string> rest(args);
  // The guard is needed because subspan(1) on an empty span is undefined.
  if (!rest.empty()) rest = rest.subspan(1);
  while (!rest.empty()) {
    const std::string arg = rest.front();
    rest = rest.subspan(1);
    if (arg == "--cozunurluk") {
      auto value = option_value(rest, arg);
      if (!value) return std::unexpected(value.error());
      auto resolution = parse_resolution(*value);
      if (!resolution) return std::unexpected(resolution.error());
      config.resolution = *resolution;
    } else if (arg == "--bit-hizi") {
      auto value = option_value(rest, arg);
      if (!value) return std::unexpected(value.error());
      // Kept as text and not checked here; the same goes for the address below.
      config.bitrate = std::move(*value);
    } else if (arg == "--ip") {
      auto value = option_value(rest, arg);
      if (!value) return std::unexpected(value.error());
      config.ip = std::move(*value);
    } else if (arg == "--arka-planda") {
      // Read by main for the background start.
    } else {
      return std::unexpected(
          fill("bilinmeyen: {}\nKullanım: ovelt [--cozunurluk 1920x1200] [--bit-hizi 15M] [--ip "
               "192.168.1.21]",
               arg));
    }
  }
  return config;
}

}  // namespace ovelt::app

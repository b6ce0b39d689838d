#include "main/command_line.h"

#include <gtest/gtest.h>

#include "support/result_assertions.h"

namespace ovelt {

using namespace ovelt::app;

namespace {

std::vector<std::string> with_program(std::vector<std::string> args) {
  args.insert(args.begin(), "ovelt.exe");
  return args;
}

const char* const kUsage =
    "\nKullanım: ovelt [--cozunurluk 1920x1200] [--bit-hizi 15M] [--ip 192.168.1.21]";

struct BadCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(CommandLine, ReportsTheFirstProblem) {
  const BadCase cases[] = {
      {{"--ip"}, "--ip bir değer bekliyor"},
      {{"--bit-hizi"}, "--bit-hizi bir değer bekliyor"},
      {{"--cozunurluk"}, "--cozunurluk bir değer bekliyor"},
      {{"--cozunurluk", "1920X1200"}, "--cozunurluk 1920x1200 gibi olmalı"},
      {{"--cozunurluk", "x1200"}, "genişlik sayı değil"},
      {{"--cozunurluk", "1920x"}, "yükseklik sayı değil"},
      {{"--cozunurluk", "1920x1200x"}, "yükseklik sayı değil"},
      {{"--cozunurluk", "4294967296x10"}, "genişlik sayı değil"},
      {{"--cozunurluk", "-1x10"}, "genişlik sayı değil"},
      {{"--cozunurluk", "++1x10"}, "genişlik sayı değil"},
      {{"--cozunurluk", " 1x10"}, "genişlik sayı değil"},
      // The width is reported before the height is looked at.
      {{"--cozunurluk", "ax b"}, "genişlik sayı değil"},
      {{"--ip=1.2.3.4"}, std::string("bilinmeyen: --ip=1.2.3.4") + kUsage},
      {{"--IP", "1.2.3.4"}, std::string("bilinmeyen: --IP") + kUsage},
      {{"--ip", "10.0.0.1", "extra"}, std::string("bilinmeyen: extra") + kUsage},
      {{""}, std::string("bilinmeyen: ") + kUsage},
      // The first error ends the reading.
      {{"nope", "--ip"}, std::string("bilinmeyen: nope") + kUsage},
  };
  for (const auto& c : cases) {
    const auto result = read_command_line(with_program(c.args));
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(CommandLine, DefaultsWithoutArguments) {
  const auto config = read_command_line(with_program({}));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->bitrate, "15M");
  EXPECT_FALSE(config->ip.has_value());
  EXPECT_FALSE(config->resolution.has_value());
}

TEST(CommandLine, EmptyArgumentListHasNoProgramPathEither) {
  EXPECT_TRUE(read_command_line({}).has_value());
}

TEST(CommandLine, ReadsValuesAsTheyStand) {
  const auto config = read_command_line(with_program(
      {"--bit-hizi", "--ip", "--arka-planda", "--cozunurluk", "+2560x+1600", "--ip", ""}));
  ASSERT_OK(config);
  // The value after --bit-hizi is taken whatever it is, and not read as an option.
  EXPECT_EQ(config->bitrate, "--ip");
  EXPECT_EQ(config->ip, std::optional<std::string>(""));
  EXPECT_EQ(config->resolution, (Resolution{2560, 1600}));
}

TEST(CommandLine, LaterOptionReplacesEarlierAndZeroSizeIsAccepted) {
  const auto config = read_command_line(
      with_program({"--cozunurluk", "1920x1200", "--cozunurluk", "0x0", "--bit-hizi", "8M"}));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->resolution, (Resolution{0, 0}));
  EXPECT_EQ(config->bitrate, "8M");
}

TEST(CommandLine, LargestNumbersFit) {
  const auto config = read_command_line(with_program({"--cozunurluk", "4294967295x007"}));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->resolution, (Resolution{4294967295u, 7}));
}

TEST(CommandLine, OptionValueConsumesTheNextArgument) {
  const std::vector<std::string> args = {"a", "b"};
  std::span<const std::string> rest(args);
  EXPECT_EQ(option_value(rest, "--ip").value(), "a");
  EXPECT_EQ(rest.size(), 1u);
  EXPECT_EQ(option_value(rest, "--ip").value(), "b");
  EXPECT_EQ(option_value(rest, "--ip").error(), "--ip bir değer bekliyor");
}

}  // namespace
}  // namespace ovelt

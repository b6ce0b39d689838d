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

const std::string kUsage =
    "\nKullanım: ovelt [--cozunurluk 1920x1200] [--bit-hizi 15M] [--ip 192.168.1.21]";

struct BadCase {
  std::vector<std::string> args;
  std::string message;
};

// A run's mode in a few words, so that a table can name what each command line does.
std::string describe(const RunMode& mode) {
  if (std::holds_alternative<run_mode::DriverPresent>(mode)) return "present";
  if (const auto* install = std::get_if<run_mode::DriverInstall>(&mode)) {
    return "install [" + install->inf_path + "]";
  }
  if (const auto* remove = std::get_if<run_mode::DriverRemove>(&mode)) {
    return "remove [" + remove->inf_path + "]";
  }
  const auto& window = std::get<run_mode::Window>(mode);
  std::string text = window.background ? "window in the background: " : "window: ";
  if (!window.config) return text + "error [" + window.config.error().text + "]";
  const Config& config = *window.config;
  text += "bitrate [" + config.bitrate + "]";
  if (config.ip) text += " ip [" + *config.ip + "]";
  if (config.resolution) {
    text += " " + std::to_string(config.resolution->width) + "x" +
            std::to_string(config.resolution->height);
  }
  return text;
}

struct ModeCase {
  std::vector<std::string> args;  // after the program path
  std::string mode;
};

TEST(CommandLine, ArgumentOneChoosesTheModeAndTheWindowReadsTheRest) {
  const std::string unknown = "window: error [bilinmeyen: ";
  const ModeCase cases[] = {
      {{}, "window: bitrate [15M]"},
      {{"--surucu-var-mi"}, "present"},
      // Arguments after the ones a mode needs are ignored, bad ones too.
      {{"--surucu-var-mi", "anything", "--ip"}, "present"},
      {{"--surucu-var-mi", "--surucu-kur", "x.inf"}, "present"},
      {{"--surucu-var-mi", "--arka-planda"}, "present"},
      {{"--surucu-kur", "C:\\drv\\MttVDD.inf"}, "install [C:\\drv\\MttVDD.inf]"},
      {{"--surucu-kur", "x.inf", "extra", "--ip"}, "install [x.inf]"},
      {{"--surucu-kur", ""}, "install []"},
      {{"--surucu-kur", "--surucu-kaldir"}, "install [--surucu-kaldir]"},
      {{"--surucu-kaldir", "x.inf"}, "remove [x.inf]"},
      {{"--surucu-kaldir", "x.inf", "--bilinmeyen"}, "remove [x.inf]"},
      // A mode without its INF path, a mode in other letters or anywhere but argument 1 is
      // no mode: the window starts and reports the argument.
      {{"--surucu-kur"}, unknown + "--surucu-kur" + kUsage + "]"},
      {{"--surucu-kaldir"}, unknown + "--surucu-kaldir" + kUsage + "]"},
      {{"--SURUCU-VAR-MI"}, unknown + "--SURUCU-VAR-MI" + kUsage + "]"},
      {{"--Surucu-Kur", "x.inf"}, unknown + "--Surucu-Kur" + kUsage + "]"},
      {{"--surucu-var-mi "}, unknown + "--surucu-var-mi " + kUsage + "]"},
      {{"surucu-var-mi"}, unknown + "surucu-var-mi" + kUsage + "]"},
      {{"--ip", "1.2.3.4", "--surucu-var-mi"}, unknown + "--surucu-var-mi" + kUsage + "]"},
      {{"--ip", "--surucu-var-mi"}, "window: bitrate [15M] ip [--surucu-var-mi]"},
      {{"--bit-hizi", "8M", "--cozunurluk", "1920x1200", "--ip", "10.0.0.2"},
       "window: bitrate [8M] ip [10.0.0.2] 1920x1200"},
      // The background option counts wherever it stands, also as another option's value.
      {{"--arka-planda"}, "window in the background: bitrate [15M]"},
      {{"--ip", "1.2.3.4", "--arka-planda"},
       "window in the background: bitrate [15M] ip [1.2.3.4]"},
      {{"--bit-hizi", "--arka-planda"}, "window in the background: bitrate [--arka-planda]"},
      {{"--arka-planda", "--bilinmeyen"},
       "window in the background: error [bilinmeyen: --bilinmeyen" + std::string(kUsage) + "]"},
      {{"--ARKA-PLANDA"}, unknown + "--ARKA-PLANDA" + kUsage + "]"},
      {{"--cozunurluk", "1920X1200", "--ip"}, "window: error [--cozunurluk 1920x1200 gibi olmalı]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(read_command_line(with_program(c.args))), c.mode)
        << ::testing::PrintToString(c.args);
  }
}

TEST(CommandLine, TheProgramPathIsNoModeButCanBeTheBackgroundOption) {
  EXPECT_EQ(describe(read_command_line({})), "window: bitrate [15M]");
  EXPECT_EQ(describe(read_command_line({"--surucu-var-mi"})), "window: bitrate [15M]");
  EXPECT_EQ(describe(read_command_line({"--arka-planda"})),
            "window in the background: bitrate [15M]");
}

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
    const auto result = read_config(with_program(c.args));
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().text, c.message);
  }
}

TEST(CommandLine, DefaultsWithoutArguments) {
  const auto config = read_config(with_program({}));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->bitrate, "15M");
  EXPECT_FALSE(config->ip.has_value());
  EXPECT_FALSE(config->resolution.has_value());
}

TEST(CommandLine, EmptyArgumentListHasNoProgramPathEither) {
  EXPECT_TRUE(read_config({}).has_value());
}

TEST(CommandLine, ReadsValuesAsTheyStand) {
  const auto config = read_config(with_program(
      {"--bit-hizi", "--ip", "--arka-planda", "--cozunurluk", "+2560x+1600", "--ip", ""}));
  ASSERT_OK(config);
  // The value after --bit-hizi is taken whatever it is, and not read as an option.
  EXPECT_EQ(config->bitrate, "--ip");
  EXPECT_EQ(config->ip, std::optional<std::string>(""));
  EXPECT_EQ(config->resolution, (Resolution{2560, 1600}));
}

TEST(CommandLine, LaterOptionReplacesEarlierAndZeroSizeIsAccepted) {
  const auto config = read_config(
      with_program({"--cozunurluk", "1920x1200", "--cozunurluk", "0x0", "--bit-hizi", "8M"}));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->resolution, (Resolution{0, 0}));
  EXPECT_EQ(config->bitrate, "8M");
}

TEST(CommandLine, LargestNumbersFit) {
  const auto config = read_config(with_program({"--cozunurluk", "4294967295x007"}));
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->resolution, (Resolution{4294967295u, 7}));
}

TEST(CommandLine, OptionValueConsumesTheNextArgument) {
  const std::vector<std::string> args = {"a", "b"};
  std::span<const std::string> rest(args);
  EXPECT_EQ(option_value(rest, "--ip").value(), "a");
  EXPECT_EQ(rest.size(), 1u);
  EXPECT_EQ(option_value(rest, "--ip").value(), "b");
  EXPECT_EQ(option_value(rest, "--ip").error().text, "--ip bir değer bekliyor");
}

}  // namespace
}  // namespace ovelt

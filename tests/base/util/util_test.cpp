#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/hex.h"
#include "util/lines.h"
#include "util/parse.h"

namespace ovelt {

using namespace ovelt::base;

namespace {

TEST(ParseUnsigned, DigitsWithAnOptionalPlusUpToTheLimit) {
  struct Case {
    std::string text;
    uint64_t max;
    std::optional<uint64_t> value;
  };
  const Case cases[] = {
      {"0", 10, 0},
      {"+7", 10, 7},
      {"007", 10, 7},
      {"10", 10, 10},
      {"11", 10, std::nullopt},
      {"", 10, std::nullopt},
      {"+", 10, std::nullopt},
      {"++7", 10, std::nullopt},
      {"-1", 10, std::nullopt},
      {" 1", 10, std::nullopt},
      {"1 ", 10, std::nullopt},
      {"1x", 10, std::nullopt},
      {"65535", 0xFFFF, 65535},
      {"65536", 0xFFFF, std::nullopt},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999", UINT64_MAX, std::nullopt},
      {"9223372036854775808", INT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unsigned(c.text, c.max), c.value) << c.text;
  // Without the plus.
  EXPECT_EQ(parse_decimal("+7", 10), std::nullopt);
  EXPECT_EQ(parse_decimal("7", 10), std::optional<uint64_t>(7));
  EXPECT_EQ(parse_u32("+4294967295"), std::optional<uint32_t>(4294967295u));
  EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
}

TEST(SplitLines, CutAtLineFeedsWithoutTheCrBeforeThem) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\r", {"a\r"}},  // the last line stands as it is
      {"a\r\r\n", {"a\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(Hex, DigitsOfEitherCase) {
  for (const char c : std::string("0123456789abcdefABCDEF")) EXPECT_TRUE(is_hex_digit(c)) << c;
  for (const char c : std::string("gG/:@`x ")) EXPECT_FALSE(is_hex_digit(c)) << c;
}

}  // namespace
}  // namespace ovelt

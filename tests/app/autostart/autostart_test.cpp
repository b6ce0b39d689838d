// The Run value's data: the quoted path, the background option and a counted NUL.
#include <gtest/gtest.h>

#include "autostart/autostart.h"
#include "platform/unicode.h"

namespace ovelt {
namespace {

using app::run_value_data;

TEST(RunValueData, QuotesThePathAndCountsTheTerminatingNul) {
  struct Case {
    const char* path;
    size_t units;  // of the text, without the NUL
  };
  const Case cases[] = {
      {"C:\\a\\b.exe", 26},  // 10 characters: 26 units, 54 bytes
      {"C:\\Program Files\\Ovelt\\ovelt.exe", 48},
      {"C:\\Ö\\ğ.exe", 26},              // one unit each
      {"C:\\\xF0\x9F\x98\x80.exe", 25},  // a character outside the BMP takes two units
  };
  for (const auto& c : cases) {
    const auto data = run_value_data(c.path);
    EXPECT_EQ(data.size(), 2 * (c.units + 1)) << c.path;
    const std::u16string expected =
        utf8_to_utf16(std::string("\"") + c.path + "\" --arka-planda") + u'\0';
    EXPECT_EQ(data, utf16le(expected)) << c.path;
  }
  EXPECT_EQ(run_value_data("C:\\a\\b.exe").size(), 54u);
}

TEST(RunValueData, IsLittleEndianWithTheNulLast) {
  const auto data = run_value_data("C:\\a\\b.exe");
  ASSERT_EQ(data.size(), 54u);
  EXPECT_EQ(data[0], '"');
  EXPECT_EQ(data[1], 0);
  EXPECT_EQ(data[2], 'C');
  EXPECT_EQ(data[22], '"');  // the closing quote after 10 characters
  EXPECT_EQ(data[24], ' ');
  EXPECT_EQ(data[26], '-');
  EXPECT_EQ(data[52], 0);
  EXPECT_EQ(data[53], 0);
}

}  // namespace
}  // namespace ovelt

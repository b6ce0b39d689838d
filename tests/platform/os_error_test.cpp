/*
 * Checks the helpers that turn system error codes and messages into clean text, using tables of
 * input and expected result. White space is trimmed at the end or at both ends, SetupAPI codes
 * become HRESULTs, and an HRESULT is printed as hex. The loops use EXPECT, so a failing row does
 * not hide the rows after it.
 */
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include "platform/unicode.h"

namespace ovelt {
namespace {

TEST(SystemMessageText, LosesOnlyTheWhiteSpaceAtItsEnd) {
  struct Case {
    std::string_view message;
    std::string_view kept;
  };
  // Trimming goes by whole UTF-8 characters: the three bytes of U+3000 go together, while a lone
  // \xff is not valid UTF-8 and stops the trim.
  const Case cases[] = {
      {"Access is denied.\r\n", "Access is denied."},
      {"Erişim engellendi. \t\r\n", "Erişim engellendi."},
      {"no line end", "no line end"},
      {"  inner  blanks stay\n", "  inner  blanks stay"},
      {"wide blanks\xc2\xa0\xe3\x80\x80", "wide blanks"},  // U+00A0, U+3000
      {"not white \xff\r\n", "not white \xff"},
      {"\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space_end(c.message), c.kept) << c.message;
}

TEST(SetupApiHresult, SetupApiCodesGetTheirFacilityAndOthersGoAsWin32) {
  struct Case {
    uint32_t code;
    uint32_t hresult;
  };
  // 0xE0000203 has its top three bits set, so its low half 0x0203 goes under 0x800F0000; 5 goes
  // under 0x80070000, and 0 stays success.
  const Case cases[] = {
      {0xE0000203, 0x800F0203},  // ERROR_INVALID_INF
      {0xE000020B, 0x800F020B},  // ERROR_NO_SUCH_DEVINST
      {0xE0000219, 0x800F0219}, {5, 0x80070005}, {0, 0},
      {0x80070057, 0x80070057},  // already an HRESULT
      {0xA0000001, 0xA0000001},  // without both error bits: as HRESULT_FROM_WIN32 leaves it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::hresult_from_setupapi(c.code), c.hresult) << std::hex << c.code;
  }
}

TEST(WhiteSpace, TrimmedAtBothEnds) {
  struct Case {
    std::string_view text;
    std::string_view kept;
  };
  const Case cases[] = {
      {"  6f2a \r\n", "6f2a"},
      {"\xe3\x80\x80\xc2\x85x y\xe2\x80\xa8", "x y"},  // U+3000, U+0085, U+2028
      {"\x0bx\x0c", "x"},
      {"\xef\xbb\xbfx", "\xef\xbb\xbfx"},  // U+FEFF is not white space
      {" \xff ", "\xff"},
      {" \t ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.kept) << c.text;
}

TEST(SystemMessageText, HresultIsEightUpperCaseDigits) {
  EXPECT_EQ(platform::hresult_hex(0x80070005), "0x80070005");
  EXPECT_EQ(platform::hresult_hex(0xE000020B), "0xE000020B");
  EXPECT_EQ(platform::hresult_hex(0), "0x00000000");
}

}  // namespace
}  // namespace ovelt

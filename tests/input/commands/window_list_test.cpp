// The window list's title cuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/window_list.h"

namespace ovelt {
namespace {

using namespace ovelt::input;

TEST(Titles, CutAtACharacterBoundary) {
  const std::u16string ascii(250, u'a');
  EXPECT_EQ(utf8_cut(ascii, 200), std::string(200, 'a'));
  // 199 ASCII letters and a two-byte letter: byte 200 falls inside it, so it goes.
  const std::u16string two_byte = std::u16string(199, u'a') + u"\u00E7\u00E7";
  EXPECT_EQ(utf8_cut(two_byte, 200), std::string(199, 'a'));
  // A four-byte character straddling the limit goes whole.
  const std::u16string four_byte = std::u16string(198, u'a') + u"\U0001F600";
  EXPECT_EQ(utf8_cut(four_byte, 200), std::string(198, 'a'));
  EXPECT_EQ(utf8_cut(std::u16string(196, u'a') + u"\U0001F600", 200),
            std::string(196, 'a') + "\xF0\x9F\x98\x80");
}

TEST(Titles, UnpairedSurrogateBecomesReplacementCharacter) {
  const std::u16string units = {u'a', static_cast<char16_t>(0xD800), u'b',
                                static_cast<char16_t>(0xDC00)};
  EXPECT_EQ(utf8_cut(units, 200),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ovelt

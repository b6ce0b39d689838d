/*
 * Checks how utf16le_units joins bytes into UTF-16 units.
 */
#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace ovelt {
namespace {

TEST(U16Units, LittleEndianPairsAndALastOddByteDropped) {
  // 34 D8 gives D834, low byte first; the final 7F has no partner.
  const std::vector<uint8_t> bytes = {0x52, 0x00, 0x34, 0xD8, 0x1E, 0xDD, 0x7F};
  EXPECT_EQ(utf16le_units(bytes), (std::u16string{u'R', u'\xD834', u'\xDD1E'}));
  EXPECT_EQ(utf16le_units(std::vector<uint8_t>{0x41}), u"");
  EXPECT_EQ(utf16le_units(std::vector<uint8_t>{}), u"");
}

}  // namespace
}  // namespace ovelt

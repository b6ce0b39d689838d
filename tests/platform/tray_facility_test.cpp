// The tray facility's checks that need no notification area, in both builds.
#include <gtest/gtest.h>

#include "platform/tray.h"

namespace ovelt {
namespace {

using namespace ovelt::platform;

TEST(IconFromPixels, TakesExactlyFourBytesForEachPixel) {
  struct Case {
    size_t bytes;
    uint32_t width;
    uint32_t height;
    bool made;
  };
  // The buffer must hold exactly width * height * 4 bytes and neither side may be zero. A 64 by 64
  // icon needs 16384 bytes, so 16383 and 16388 are both refused.
  const Case cases[] = {
      {64 * 64 * 4, 64, 64, true},      {2 * 3 * 4, 2, 3, true}, {64 * 64 * 4 - 1, 64, 64, false},
      {64 * 64 * 4 + 4, 64, 64, false}, {0, 0, 0, false},        {16, 0, 4, false},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> rgba(c.bytes, 0x80);
    const auto icon = make_icon_from_rgba(rgba, c.width, c.height);
    EXPECT_EQ(icon.has_value(), c.made) << c.bytes << " bytes, " << c.width << "x" << c.height;
    if (icon) {
      EXPECT_TRUE(icon->valid());
    } else {
      EXPECT_EQ(icon.error().kind, ErrorKind::InvalidData);
    }
  }
}

TEST(MenuItems, IdsAreTextsThatTellItemsApart) {
  // All three items carry the same text, so the ids cannot be derived from it.
  const auto a = make_menu_item("Same", true);
  const auto b = make_menu_item("Same", true);
  const auto c = make_check_menu_item("Same", true, true);
  EXPECT_NE(menu_item_id(a), menu_item_id(b));
  EXPECT_NE(menu_item_id(b), menu_item_id(c));
  EXPECT_TRUE(is_checked(c));
  // Copies are handles on the same item.
  const CheckMenuItem copy = c;
  // The mark lives in the shared item, not in the handle: a const copy can change it and the
  // original reads the change.
  set_checked(copy, false);
  EXPECT_FALSE(is_checked(c));
}

}  // namespace
}  // namespace ovelt

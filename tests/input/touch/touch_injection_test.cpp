// The touch computations that need no desktop: the mapping onto the screen and the touch
// records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "touch/touch_injection.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using platform::Point;
using platform::Rect;

TEST(TouchMapping, ColumnsAndRowsOfTheScreen) {
  const screen::DisplayRect tablet{1920, 0, 3200, 800};
  const struct {
    uint16_t a, b;
    Point expected;
  } cases[] = {
      {0, 0, {1920, 0}},
      {65535, 65535, {3199, 799}},
      {32768, 0, {2559, 0}},
      {0, 65535, {1920, 799}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_to_screen(rotate_tablet_point(c.a, c.b, 0), tablet), c.expected)
        << c.a << "," << c.b;
  }
}

TEST(TouchMapping, AnEmptyRectangleGivesZeroOrMinusOne) {
  const screen::DisplayRect empty{};
  EXPECT_EQ(map_to_screen({0, 0}, empty), (Point{0, 0}));
  EXPECT_EQ(map_to_screen({65534, 32768}, empty), (Point{0, 0}));
  EXPECT_EQ(map_to_screen({65535, 65535}, empty), (Point{-1, -1}));
}

TEST(TouchMapping, QuarterTurns) {
  const struct {
    screen::QuarterTurns q;
    TabletPoint expected;
  } cases[] = {{0, {100, 200}}, {1, {65335, 100}}, {2, {65435, 65335}}, {3, {200, 65435}}};
  for (const auto& c : cases) {
    EXPECT_EQ(rotate_tablet_point(100, 200, c.q), c.expected) << int{c.q};
  }
  // In quarter turn 1 the tablet's corner (0, 0) is the right end of the top row.
  EXPECT_EQ(map_to_screen(rotate_tablet_point(0, 0, 1), {1920, 0, 3200, 800}), (Point{3199, 0}));
}

TEST(TouchMapping, ExtremeRectanglesWrapInsteadOfOverflowing) {
  const screen::DisplayRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const Point p = map_to_screen({65535, 0}, huge);
  EXPECT_EQ(p.y, INT32_MIN);
  EXPECT_EQ(p.x, INT32_MAX - 1);  // width - 1 is -2, and the sum wraps
}

// ---- contacts ----

TEST(Contacts, ActiveSlotsInSlotOrderWithTheGivenFlags) {
  ContactTable table{};
  table[7] = ContactSlot{1, 70, 71};
  table[2] = ContactSlot{1, 20, 21};
  table[4] = ContactSlot{0, 40, 41};
  table[5] = ContactSlot{2, 50, 51};  // bit 0 clear: not down
  const ContactList contacts = active_contacts(table, FLAGS_CANCELED);
  ASSERT_EQ(contacts.size(), 2u);
  EXPECT_EQ(contacts[0], (Contact{2, 0x48000, 20, 21}));
  EXPECT_EQ(contacts[1], (Contact{7, 0x48000, 70, 71}));
}

TEST(Contacts, TouchInfoFields) {
  ContactList contacts;
  contacts.push_back(Contact{3, FLAGS_DOWN, 2000, 100});
  contacts.push_back(Contact{9, FLAGS_UP, -1, 0});
  const TouchInfoList infos = contacts_to_touch_infos(contacts);
  ASSERT_EQ(infos.size(), 2u);
  platform::PointerTouchInfo expected;
  expected.pointer_info.pointer_type = platform::WIN_PT_TOUCH;
  expected.pointer_info.pointer_id = 3;
  expected.pointer_info.pointer_flags = 0x10006;
  expected.pointer_info.pixel_location = {2000, 100};
  expected.touch_mask = platform::WIN_TOUCH_MASK_CONTACTAREA;
  expected.contact = Rect{1998, 98, 2002, 102};
  EXPECT_EQ(infos[0], expected);
  EXPECT_EQ(infos[1].pointer_info.pointer_id, 9u);
  EXPECT_EQ(infos[1].pointer_info.pointer_flags, 0x40000u);
  EXPECT_EQ(infos[1].contact, (Rect{-3, -2, 1, 2}));
}

// One of the frames with the most calls: five taps of one contact, each lifting away from
// where it went down, are a down, a move and an up each, every one a call of its own.
TEST(InjectionCalls, TapsThatMoveOfOneContactFitTheCallList) {
  ContactList taps;
  for (int32_t i = 0; i < 5; ++i) {
    taps.push_back(Contact{0, FLAGS_DOWN, i, 0});
    taps.push_back(Contact{0, FLAGS_UP, i, 1});
  }
  ContactTable before{};
  before[9] = ContactSlot{1, 7, 7};  // held, not named: in every call
  const InjectionCalls calls = injection_calls(before, taps);
  ASSERT_EQ(calls.size(), 15u);
  for (size_t k = 0; k < calls.size(); ++k) {
    const int32_t i = static_cast<int32_t>(k / 3);
    const Contact expected[] = {{0, FLAGS_DOWN, i, 0}, {0, FLAGS_HELD, i, 1}, {0, FLAGS_UP, i, 1}};
    ASSERT_EQ(calls[k].size(), 2u) << k;
    EXPECT_EQ(calls[k][0], expected[k % 3]) << k;
    EXPECT_EQ(calls[k][1], (Contact{9, FLAGS_HELD, 7, 7})) << k;
  }
}

}  // namespace
}  // namespace ovelt

// The tablet input's computations that need no desktop: payload kinds, the touch mapping, the
// touch records, the key events, title cuts and the window placement arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/window_list.h"
#include "commands/window_pull.h"
#include "dispatch/tablet_messages.h"
#include "keys/keyboard.h"
#include "touch/touch_injection.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using platform::Point;
using platform::Rect;

// ---- payload kinds ----

std::string kind_of(const TabletMessage& message) {
  // std::visit needs a call operator for each alternative, so a new kind of message does not
  // compile here until it gets a name. The size or value is part of the text, so one string
  // comparison covers both kind and content.
  struct Name {
    std::string operator()(const EmptyPayload&) const { return "empty"; }
    std::string operator()(const KeyboardRecordMessage& m) const {
      return "keyboard " + std::to_string(m.record.size());
    }
    std::string operator()(const OrientationMessage& m) const {
      return "orientation " + std::to_string(m.quarter_turns);
    }
    std::string operator()(const BadOrientationMessage&) const { return "bad orientation"; }
    std::string operator()(const WindowPullMessage& m) const {
      return "pull " + std::to_string(m.handle);
    }
    std::string operator()(const TabletCommand& m) const {
      return "command " + std::to_string(m.code);
    }
    std::string operator()(const TouchFrameMessage& m) const {
      return "touch " + std::to_string(m.frame.size());
    }
  };
  return std::visit(Name{}, message);
}

TEST(PayloadKinds, FirstByteAndLengthInOrder) {
  const struct {
    std::vector<uint8_t> payload;
    std::string kind;
  } cases[] = {
      {{}, "empty"},
      {{0x00}, "touch 1"},
      {{0xFD}, "keyboard 0"},
      {{0xFD, 0x01, 0x41, 0x00}, "keyboard 3"},
      {{0xFF}, "bad orientation"},
      {{0xFF, 0x04}, "bad orientation"},
      {{0xFF, 0x03}, "orientation 3"},
      {{0xFF, 0x00, 0x00}, "bad orientation"},
      {{0xFC, 0, 0, 0, 0, 0, 0, 1}, "touch 8"},
      {{0xFC, 0, 0, 0, 1, 0, 0, 0, 0x10}, "pull 4294967312"},
      {{0xFC, 0, 0, 0, 0, 0, 0, 0, 1, 2}, "touch 10"},
      {{0xFE}, "touch 1"},
      {{0xFE, 0x01}, "command 1"},
      {{0xFE, 0x01, 0x02}, "touch 3"},
      {{0x0B, 1, 2, 3}, "touch 4"},
      {{0xFB, 0x00}, "touch 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(classify_payload(c.payload)), c.kind) << testing::PrintToString(c.payload);
  }
}

TEST(PayloadKinds, WindowHandleIsBigEndian) {
  // All eight bytes differ, so any other byte order gives another number.
  const std::vector<uint8_t> payload = {0xFC, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::get<WindowPullMessage>(classify_payload(payload)).handle, 0x0123456789ABCDEFu);
}

// ---- touch mapping ----

TEST(TouchMapping, ColumnsAndRowsOfTheScreen) {
  // The range 0 to 65535 is spread over width - 1, so the largest value lands on the last column
  // and not on the right edge, which lies outside. For 32768 the column is 32768 * 1279 / 65535 =
  // 639.5, cut to 639, and 1920 + 639 = 2559.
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
  // With a width of 0 the factor width - 1 is -1. The division cuts towards zero, so 65534 * -1 /
  // 65535 is still 0 and just the full 65535 reaches -1.
  const screen::DisplayRect empty{};
  EXPECT_EQ(map_to_screen({0, 0}, empty), (Point{0, 0}));
  EXPECT_EQ(map_to_screen({65534, 32768}, empty), (Point{0, 0}));
  EXPECT_EQ(map_to_screen({65535, 65535}, empty), (Point{-1, -1}));
}

TEST(TouchMapping, QuarterTurns) {
  // Turns swap the axes or mirror them against 65535. For (100, 200), turn 1 gives (65535 - 200,
  // 100), turn 2 mirrors both values in place, and turn 3 gives (200, 65535 - 100).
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
  // The width, 2^32 - 1, wraps to -1 in 32 bits. The full 65535 then gives an offset of -2, and
  // INT32_MIN - 2 wraps to INT32_MAX - 1. Signed overflow is undefined in C++, so plain int
  // arithmetic could not promise this result.
  const screen::DisplayRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const Point p = map_to_screen({65535, 0}, huge);
  EXPECT_EQ(p.y, INT32_MIN);
  EXPECT_EQ(p.x, INT32_MAX - 1);  // width - 1 is -2, and the sum wraps
}

// ---- contacts ----

TEST(Contacts, ActiveSlotsInSlotOrderWithTheGivenFlags) {
  // Filled out of order to show that the result follows the slot index, which also becomes the id
  // of the contact.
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
  // Fields not set below keep their defaults, and the comparison of whole structures checks those
  // as well.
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
  // The contact area reaches two pixels to each side of the point: -1 - 2 = -3 and -1 + 2 = 1.
  // Negative coordinates are kept as they are.
  EXPECT_EQ(infos[1].contact, (Rect{-3, -2, 1, 2}));
}

// ---- key events ----

struct Key {
  uint16_t vk;
  uint16_t scan;
  uint32_t flags;
  friend bool operator==(const Key&, const Key&) = default;
  // Without this operator a failed comparison would print the raw bytes of the structure.
  friend std::ostream& operator<<(std::ostream& out, const Key& k) {
    return out << "{vk " << k.vk << " scan " << k.scan << " flags " << k.flags << "}";
  }
};

std::vector<Key> keys_of(const std::vector<platform::Input>& inputs) {
  std::vector<Key> keys;
  for (const auto& input : inputs) {
    // Checked here because Key leaves these three out. The type comes first, since ki is the part
    // of the event that belongs to keyboard input.
    EXPECT_EQ(input.type, platform::WIN_INPUT_KEYBOARD);
    EXPECT_EQ(input.ki.time, 0u);
    EXPECT_EQ(input.ki.extra_info, 0u);
    keys.push_back(Key{input.ki.vk, input.ki.scan, input.ki.flags});
  }
  return keys;
}

constexpr uint32_t EXT = platform::WIN_KEYEVENTF_EXTENDEDKEY;
constexpr uint32_t UP = platform::WIN_KEYEVENTF_KEYUP;
constexpr uint32_t UNI = platform::WIN_KEYEVENTF_UNICODE;

TEST(KeyEvents, ModifierBitsInPressingOrder) {
  EXPECT_EQ(modifier_keys(0), std::vector<uint16_t>{});
  // Shift, 0x10, comes last in both lists. 9 is 8 + 1 and gives just control, 0x11, and shift.
  EXPECT_EQ(modifier_keys(15), (std::vector<uint16_t>{0x11, 0x12, 0x5B, 0x10}));
  EXPECT_EQ(modifier_keys(9), (std::vector<uint16_t>{0x11, 0x10}));
}

TEST(KeyEvents, ExtendedKeys) {
  // Goes through all 256 codes, so a key wrongly marked as extended shows too. 0x5B is the left
  // Windows key; 0x21 to 0x2E run from Page Up to Delete and include the arrow keys.
  for (uint32_t vk = 0; vk < 256; ++vk) {
    const bool extended = vk == 0x5B || (vk >= 0x21 && vk <= 0x2E);
    EXPECT_EQ(is_extended_key(static_cast<uint16_t>(vk)), extended) << vk;
  }
}

TEST(KeyEvents, ChordDownInOrderUpInReverse) {
  // Releasing in reverse keeps the modifiers down until the last key is up again. The extended
  // flag of 0x2E belongs on both of its events.
  const std::vector<uint16_t> keys = {0x11, 0x10, 0x2E};
  EXPECT_EQ(keys_of(key_chord_inputs(keys)), (std::vector<Key>{{0x11, 0, 0},
                                                               {0x10, 0, 0},
                                                               {0x2E, 0, EXT},
                                                               {0x2E, 0, EXT | UP},
                                                               {0x10, 0, UP},
                                                               {0x11, 0, UP}}));
}

TEST(KeyEvents, UnicodeUnitsWithSurrogatePairs) {
  // Text events have no virtual key; the UTF-16 unit travels in the scan field. U+1F600 needs two
  // units, 0xD83D and 0xDE00, and each gets its own down and up event before the next begins.
  EXPECT_EQ(keys_of(unicode_text_inputs("\xC3\xA9\xF0\x9F\x98\x80")),  // U+00E9 U+1F600
            (std::vector<Key>{{0, 0x00E9, UNI},
                              {0, 0x00E9, UNI | UP},
                              {0, 0xD83D, UNI},
                              {0, 0xD83D, UNI | UP},
                              {0, 0xDE00, UNI},
                              {0, 0xDE00, UNI | UP}}));
  EXPECT_TRUE(unicode_text_inputs("").empty());
}

// A code without a shortcut gives an empty list. Code 1 is among them, as it asks for the window
// list. Codes 2 to 5 are the media keys for mute, volume down, volume up and play or pause; 6 is
// Windows+Shift+S and 7 is Windows+D.
TEST(KeyEvents, ShortcutKeys) {
  const struct {
    uint8_t code;
    std::vector<uint16_t> keys;
  } cases[] = {{0, {}},
               {1, {}},
               {2, {0xAD}},
               {3, {0xAE}},
               {4, {0xAF}},
               {5, {0xB3}},
               {6, {0x5B, 0x10, 0x53}},
               {7, {0x5B, 0x44}},
               {8, {}},
               {10, {}},
               {255, {}}};
  for (const auto& c : cases) {
    const auto keys = shortcut_keys(c.code);
    // A uint8_t would be printed as a character, hence the int for the message.
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), c.keys) << int{c.code};
  }
}

// ---- titles ----

TEST(Titles, CutAtACharacterBoundary) {
  // The limit counts UTF-8 bytes, not UTF-16 units; the two agree just for ASCII text such as
  // this.
  const std::u16string ascii(250, u'a');
  EXPECT_EQ(utf8_cut(ascii, 200), std::string(200, 'a'));
  // 199 ASCII letters and a two-byte letter: byte 200 falls inside it, so it goes.
  const std::u16string two_byte = std::u16string(199, u'a') + u"\u00E7\u00E7";
  EXPECT_EQ(utf8_cut(two_byte, 200), std::string(199, 'a'));
  // A four-byte character straddling the limit goes whole.
  const std::u16string four_byte = std::u16string(198, u'a') + u"\U0001F600";
  EXPECT_EQ(utf8_cut(four_byte, 200), std::string(198, 'a'));
  // 196 + 4 bytes fill the limit exactly, so here the character stays.
  EXPECT_EQ(utf8_cut(std::u16string(196, u'a') + u"\U0001F600", 200),
            std::string(196, 'a') + "\xF0\x9F\x98\x80");
}

TEST(Titles, UnpairedSurrogateBecomesReplacementCharacter) {
  const std::u16string units = {u'a', static_cast<char16_t>(0xD800), u'b',
                                static_cast<char16_t>(0xDC00)};
  // Each lone surrogate becomes U+FFFD, the bytes EF BF BD. The literal is split because the b
  // after \xBD would otherwise be read as another hex digit.
  EXPECT_EQ(utf8_cut(units, 200),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

// ---- window placement ----

TEST(WindowPlacement, KeepsTheFractionOfTheFreeSpace) {
  // The distance from the source's edge, as a share of the free space there, is kept in the
  // destination. In the first case 50 of 440 free rows become 50 * 200 / 440 = 22 of 200. A
  // position past the free space is held at its end, so the last case gets left 3200 - 500 = 2700.
  const Rect primary{0, 0, 1920, 1040};
  const Rect tablet{1920, 0, 3200, 800};
  const struct {
    const char* name;
    Rect normal, source, destination;
    // Added to the normal rectangle before the computation and taken off the result. With the
    // taskbar on the left, 52 + 48 = 100 lies 52 into 872 free columns; 52 * 280 / 872 is cut to
    // 16, and 1920 + 16 - 48 = 1888.
    Point offset;
    Rect expected;
  } cases[] = {
      {"onto the tablet", {100, 50, 1100, 650}, primary, tablet, {0, 0}, {1950, 22, 2950, 622}},
      {"taskbar on the left",
       {52, 0, 1052, 600},
       {48, 0, 1920, 1080},
       tablet,
       {48, 0},
       {1888, 0, 2888, 600}},
      {"wider than the destination",
       {50, 100, 1850, 700},
       primary,
       tablet,
       {0, 0},
       {1920, 45, 3200, 645}},
      {"no free width, left edge inside",
       {5, 0, 1285, 600},
       {0, 0, 1280, 800},
       {1920, 0, 3840, 1080},
       {0, 0},
       {2560, 0, 3840, 600}},
      {"no free width, left edge at the edge",
       {0, 0, 1280, 600},
       {0, 0, 1280, 800},
       {1920, 0, 3840, 1080},
       {0, 0},
       {1920, 0, 3200, 600}},
      {"no free width, left edge outside",
       {-10, 0, 1270, 600},
       {0, 0, 1280, 800},
       {1920, 0, 3840, 1080},
       {0, 0},
       {1920, 0, 3200, 600}},
      {"back to the primary",
       {2000, 100, 2600, 500},
       tablet,
       primary,
       {0, 0},
       {155, 160, 755, 560}},
      {"beyond the free space",
       {1900, 900, 2400, 1300},
       primary,
       tablet,
       {0, 0},
       {2700, 400, 3200, 800}},
  };
  // Three cases have no free width in the source, so there is no share to compute. A left edge of
  // 5 goes to the far end, 3840 - 1280 = 2560, while 0 and -10 go to the near end, 1920. A window
  // wider than the destination is cut to its width.
  for (const auto& c : cases) {
    EXPECT_EQ(place_window(c.normal, c.source, c.destination, c.offset), c.expected) << c.name;
  }
}

TEST(WindowPlacement, RectangleText) {
  // The values are written as they come, even with the bottom above the top.
  EXPECT_EQ(rect_text({1920, 0, 3200, -800}), "{left: 1920, top: 0, right: 3200, bottom: -800}");
}

}  // namespace
}  // namespace ovelt

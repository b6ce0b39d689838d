// The key events of keyboard records and shortcuts, computed without a desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/keyboard.h"

namespace ovelt {
namespace {

using namespace ovelt::input;

struct Key {
  uint16_t vk;
  uint16_t scan;
  uint32_t flags;
  friend bool operator==(const Key&, const Key&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Key& k) {
    return out << "{vk " << k.vk << " scan " << k.scan << " flags " << k.flags << "}";
  }
};

std::vector<Key> keys_of(const std::vector<platform::Input>& inputs) {
  std::vector<Key> keys;
  for (const auto& input : inputs) {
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
  EXPECT_EQ(modifier_keys(15), (std::vector<uint16_t>{0x11, 0x12, 0x5B, 0x10}));
  EXPECT_EQ(modifier_keys(9), (std::vector<uint16_t>{0x11, 0x10}));
}

// The E0-prefixed keys of Windows' scan-code table, named one by one; every other code has no
// flag.
TEST(KeyEvents, ExtendedKeys) {
  struct Case {
    const char* name;
    uint16_t first;
    uint16_t last;
  };
  const Case extended[] = {
      {"Break", 0x03, 0x03},         {"Page Up to Delete, arrows", 0x21, 0x2E},
      {"left Windows", 0x5B, 0x5B},  {"right Windows", 0x5C, 0x5C},
      {"Apps", 0x5D, 0x5D},          {"Sleep", 0x5F, 0x5F},
      {"numpad Divide", 0x6F, 0x6F}, {"Num Lock", 0x90, 0x90},
      {"right Ctrl", 0xA3, 0xA3},    {"right Alt", 0xA5, 0xA5},
      {"browser keys", 0xA6, 0xAC},  {"volume keys", 0xAD, 0xAF},
      {"media keys", 0xB0, 0xB3},    {"launch keys", 0xB4, 0xB7},
  };
  std::vector<bool> expected(256, false);
  for (const Case& c : extended) {
    for (uint32_t vk = c.first; vk <= c.last; ++vk) expected[vk] = true;
  }
  for (uint32_t vk = 0; vk < 256; ++vk) {
    EXPECT_EQ(is_extended_key(static_cast<uint16_t>(vk)), expected[vk]) << std::hex << vk;
  }
  // The left-hand keys and the keys that share a code with the main block stay plain.
  for (const int plain : {0x10, 0x11, 0x12, 0x13, 0x0D, 0xA0, 0xA1, 0xA2, 0xA4}) {
    EXPECT_FALSE(is_extended_key(static_cast<uint16_t>(plain))) << std::hex << plain;
  }
}

TEST(KeyEvents, ChordDownInOrderUpInReverse) {
  const std::vector<uint16_t> keys = {0x11, 0x10, 0x2E};
  EXPECT_EQ(keys_of(key_chord_inputs(keys)), (std::vector<Key>{{0x11, 0, 0},
                                                               {0x10, 0, 0},
                                                               {0x2E, 0, EXT},
                                                               {0x2E, 0, EXT | UP},
                                                               {0x10, 0, UP},
                                                               {0x11, 0, UP}}));
}

TEST(KeyEvents, UnicodeUnitsWithSurrogatePairs) {
  EXPECT_EQ(keys_of(unicode_text_inputs("\xC3\xA9\xF0\x9F\x98\x80")),  // U+00E9 U+1F600
            (std::vector<Key>{{0, 0x00E9, UNI},
                              {0, 0x00E9, UNI | UP},
                              {0, 0xD83D, UNI},
                              {0, 0xD83D, UNI | UP},
                              {0, 0xDE00, UNI},
                              {0, 0xDE00, UNI | UP}}));
  EXPECT_TRUE(unicode_text_inputs("").empty());
}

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
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), c.keys) << int{c.code};
  }
}

}  // namespace
}  // namespace ovelt

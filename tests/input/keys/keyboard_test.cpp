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

TEST(KeyEvents, ExtendedKeys) {
  for (uint32_t vk = 0; vk < 256; ++vk) {
    const bool extended = vk == 0x5B || (vk >= 0x21 && vk <= 0x2E);
    EXPECT_EQ(is_extended_key(static_cast<uint16_t>(vk)), extended) << vk;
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

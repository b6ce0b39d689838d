// Keyboard records and shortcuts as the SendInput calls of the simulated desktop.
#include <gtest/gtest.h>

#include "input/input_fixture.h"
#include "keys/keyboard.h"

namespace ovelt {
namespace {

using namespace ovelt::input;

constexpr uint32_t EXT = platform::WIN_KEYEVENTF_EXTENDEDKEY;
constexpr uint32_t UP = platform::WIN_KEYEVENTF_KEYUP;
constexpr uint32_t UNI = platform::WIN_KEYEVENTF_UNICODE;

platform::Input key(uint16_t vk, uint16_t scan, uint32_t flags) {
  platform::Input input;
  input.type = platform::WIN_INPUT_KEYBOARD;
  input.ki.vk = vk;
  input.ki.scan = scan;
  input.ki.flags = flags;
  return input;
}

class KeyboardTest : public testkit::InputTest {};

TEST_F(KeyboardTest, RecordsBecomeOneSendInputCallEach) {
  const struct {
    std::vector<uint8_t> record;
    std::vector<platform::Input> inputs;
  } cases[] = {
      {{0x01, 0x41, 0x03},
       {key(0x11, 0, 0), key(0x12, 0, 0), key(0x41, 0, 0), key(0x41, 0, UP), key(0x12, 0, UP),
        key(0x11, 0, UP)}},
      {{0x01, 0x2E, 0x09},
       {key(0x11, 0, 0), key(0x10, 0, 0), key(0x2E, 0, EXT), key(0x2E, 0, EXT | UP),
        key(0x10, 0, UP), key(0x11, 0, UP)}},
      {{0x01, 0x11, 0x01}, {key(0x11, 0, 0), key(0x11, 0, 0), key(0x11, 0, UP), key(0x11, 0, UP)}},
      {{0x01, 0x25, 0x04},
       {key(0x5B, 0, EXT), key(0x25, 0, EXT), key(0x25, 0, EXT | UP), key(0x5B, 0, EXT | UP)}},
      {{0x01, 0xFF, 0x00}, {key(0xFF, 0, 0), key(0xFF, 0, UP)}},
      {{0x00, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80},
       {key(0, 0x00E9, UNI), key(0, 0x00E9, UNI | UP), key(0, 0xD83D, UNI),
        key(0, 0xD83D, UNI | UP), key(0, 0xDE00, UNI), key(0, 0xDE00, UNI | UP)}},
      {{0x00}, {}},
  };
  for (const auto& c : cases) {
    sim::clear_input_calls();
    handle_keyboard_record(c.record);
    const auto calls = sim::send_inputs();
    ASSERT_EQ(calls.size(), 1u) << testing::PrintToString(c.record);
    EXPECT_EQ(calls[0].inputs, c.inputs) << testing::PrintToString(c.record);
    EXPECT_EQ(calls[0].input_size, 40);
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(KeyboardTest, BadRecordsAreLoggedAndSendNothing) {
  const std::vector<std::vector<uint8_t>> bad = {
      {},                        // empty
      {0x01, 0x41},              // key chord of two bytes
      {0x01, 0x41, 0x00, 0},     // of four bytes
      {0x01, 0x00, 0x00},        // key 0
      {0x01, 0x41, 0x10},        // modifier bit 16
      {0x02, 0x41, 0x00},        // kind 2
      {0x00, 0xFF},              // not UTF-8
      {0x00, 0xED, 0xA0, 0x80},  // an encoded surrogate
      {0x00, 0xC0, 0x80},        // an overlong NUL
  };
  for (const auto& record : bad) handle_keyboard_record(record);
  EXPECT_TRUE(sim::send_inputs().empty());
  EXPECT_EQ(log.count("bozuk klavye kaydı"), bad.size());
}

TEST_F(KeyboardTest, KeysNotAllSentAreLogged) {
  sim::set_send_input_limit(3);
  handle_keyboard_record(std::vector<uint8_t>{0x01, 0x41, 0x01});
  press_shortcut(7);
  EXPECT_EQ(sim::send_inputs().size(), 2u);
  EXPECT_EQ(log.count("tuşlar gönderilemedi"), 2u);
  // Nothing is retried.
  EXPECT_EQ(sim::send_inputs().size(), 2u);
}

TEST_F(KeyboardTest, Shortcuts) {
  const struct {
    uint8_t code;
    std::vector<platform::Input> inputs;
  } cases[] = {
      // The volume and media keys are extended keys.
      {2, {key(0xAD, 0, EXT), key(0xAD, 0, EXT | UP)}},
      {3, {key(0xAE, 0, EXT), key(0xAE, 0, EXT | UP)}},
      {4, {key(0xAF, 0, EXT), key(0xAF, 0, EXT | UP)}},
      {5, {key(0xB3, 0, EXT), key(0xB3, 0, EXT | UP)}},
      {6,
       {key(0x5B, 0, EXT), key(0x10, 0, 0), key(0x53, 0, 0), key(0x53, 0, UP), key(0x10, 0, UP),
        key(0x5B, 0, EXT | UP)}},
      {7, {key(0x5B, 0, EXT), key(0x44, 0, 0), key(0x44, 0, UP), key(0x5B, 0, EXT | UP)}},
  };
  for (const auto& c : cases) {
    sim::clear_input_calls();
    press_shortcut(c.code);
    const auto calls = sim::send_inputs();
    ASSERT_EQ(calls.size(), 1u) << int{c.code};
    EXPECT_EQ(calls[0].inputs, c.inputs) << int{c.code};
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(KeyboardTest, UnknownShortcutsAreLoggedWithTheirCode) {
  for (const uint8_t code : {uint8_t{0}, uint8_t{1}, uint8_t{10}, uint8_t{255}})
    press_shortcut(code);
  EXPECT_TRUE(sim::send_inputs().empty());
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"bilinmeyen kısayol 0", "bilinmeyen kısayol 1",
                                      "bilinmeyen kısayol 10", "bilinmeyen kısayol 255"}));
}

// A long text goes in calls of at most 256 events, in order, never splitting a surrogate pair
// between two calls.
TEST_F(KeyboardTest, LongTextsAreTypedInBoundedCalls) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += i % 3 == 0 ? "\xF0\x9F\x98\x80" : "a";  // U+1F600
  std::vector<uint8_t> record = {0x00};
  record.insert(record.end(), text.begin(), text.end());
  handle_keyboard_record(record);
  const auto calls = sim::send_inputs();
  std::vector<platform::Input> typed;
  for (const auto& call : calls) {
    EXPECT_LE(call.inputs.size(), 256u);
    EXPECT_GT(call.inputs.size(), 250u * (&call != &calls.back()));
    const uint16_t first = call.inputs.front().ki.scan;
    EXPECT_FALSE(first >= 0xDC00 && first <= 0xDFFF) << "a pair split before call " << typed.size();
    typed.insert(typed.end(), call.inputs.begin(), call.inputs.end());
  }
  EXPECT_EQ(typed, unicode_text_inputs(text));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(KeyboardTest, ATextBeyondTheLongestRecordIsABadRecord) {
  std::vector<uint8_t> longest(1 + MAX_TEXT_RECORD_BYTES, 'a');
  longest[0] = 0x00;
  handle_keyboard_record(longest);
  EXPECT_EQ(sim::send_inputs().size(), 2 * MAX_TEXT_RECORD_BYTES / 256);
  sim::clear_input_calls();
  longest.push_back('a');
  handle_keyboard_record(longest);
  EXPECT_TRUE(sim::send_inputs().empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"bozuk klavye kaydı"});
}

// The first call that the system does not take whole ends the text, with one line.
TEST_F(KeyboardTest, ATextStopsAtItsFirstCallNotTakenWhole) {
  sim::set_send_input_limit(100);
  std::vector<uint8_t> record(1 + 1000, 'a');
  record[0] = 0x00;
  handle_keyboard_record(record);
  EXPECT_EQ(sim::send_inputs().size(), 1u);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"tuşlar gönderilemedi"});
}

// Through a stream's limiter, a flood of bad records writes a few lines.
TEST_F(KeyboardTest, BadRecordsOfAStreamAreLoggedAFewTimes) {
  {
    base::TabletLog limited;
    for (int i = 0; i < 1000; ++i) handle_keyboard_record(std::vector<uint8_t>{0x02}, &limited);
  }
  EXPECT_EQ(log.count("bozuk klavye kaydı"), base::TabletLog::LINES_PER_KIND);
  EXPECT_EQ(log.messages().back(), "bu akışta 995 satır daha yazılmadı: \"bozuk klavye kaydı\"");
}

}  // namespace
}  // namespace ovelt

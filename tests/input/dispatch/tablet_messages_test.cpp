// The kinds of the tablet's payloads, read from their first byte and length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/tablet_messages.h"

namespace ovelt {
namespace {

using namespace ovelt::input;

std::string kind_of(const TabletMessage& message) {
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
  const std::vector<uint8_t> payload = {0xFC, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::get<WindowPullMessage>(classify_payload(payload)).handle, 0x0123456789ABCDEFu);
}

}  // namespace
}  // namespace ovelt

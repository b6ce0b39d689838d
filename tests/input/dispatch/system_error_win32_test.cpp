// System error texts from the system's own messages (under Wine in the test runs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/system_error.h"

namespace ovelt {
namespace {

using namespace ovelt::input;

TEST(SystemErrorText, MessageAndCode) {
  const std::string denied = system_error_text(0x80070005);
  EXPECT_TRUE(denied.ends_with("(0x80070005)")) << denied;
  if (denied.size() > 12) {
    EXPECT_EQ(denied[denied.size() - 13], ' ') << denied;
    EXPECT_NE(denied[denied.size() - 14], ' ') << denied;
    EXPECT_EQ(denied.find('\n'), std::string::npos) << denied;
  }
  EXPECT_EQ(system_error_text(0xA0001234), "(0xA0001234)");
}

}  // namespace
}  // namespace ovelt

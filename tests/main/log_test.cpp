/*
 * Checks that format_log_line pads the milliseconds with spaces to seven columns, and that a
 * longer number such as 10000000 widens the line instead of being cut.
 */
#include "main/log.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

TEST(LogFormat, RightAlignsInSevenColumns) {
  struct Case {
    uint64_t ms;
    const char* expected;
  };
  const Case cases[] = {
      {0, "      0 süreç açıldı\n"},
      {42, "     42 süreç açıldı\n"},
      {9999999, "9999999 süreç açıldı\n"},
      {10000000, "10000000 süreç açıldı\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_line(c.ms, "süreç açıldı"), c.expected);
}

}  // namespace
}  // namespace ovelt

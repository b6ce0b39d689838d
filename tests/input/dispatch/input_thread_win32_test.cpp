// The input side on a system without touch injection (Wine in the test runs).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "dispatch/system_error.h"
#include "input/input_fixture.h"
#include "support/result_assertions.h"
#include "support/test_log.h"

// After the program's headers: it includes <windows.h>.
#include "input/real_windows.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using namespace std::chrono_literals;
using testkit::NO_SUCH_DISPLAY;

bool has_touch_injection() {
  return GetProcAddress(GetModuleHandleW(L"user32.dll"), "InitializeTouchInjection") != nullptr;
}

TEST(NoTouchInjection, TheInputSideEndsWithTheSystemsErrorText) {
  if (has_touch_injection()) GTEST_SKIP() << "this system has touch injection";
  testkit::TestLog log;
  const std::string expected =
      "dokunmatik girdi açılamadı: " + system_error_text(0x8007007F);  // ERROR_PROC_NOT_FOUND
  std::printf("logged: %s\n", expected.c_str());
  {
    testkit::InputThreadRun run(NO_SUCH_DISPLAY);
    run.wait();
    // The reader ends at the next record and closes its end.
    run.send({0xFD, 0x00, 'x'});
    ASSERT_OK(run.tablet.set_read_timeout(20s));
    std::array<uint8_t, 16> buffer{};
    auto got = run.tablet.receive(buffer);
    // The end of the stream (Wine may report the close as a reset), never the time-out.
    if (got) {
      EXPECT_EQ(*got, 0u);
    } else {
      EXPECT_NE(got.error().kind, ErrorKind::TimedOut) << got.error().text;
    }
  }
  EXPECT_EQ(log.messages(), std::vector<std::string>{expected});
  EXPECT_TRUE(expected.ends_with("(0x8007007F)"));
}

}  // namespace
}  // namespace ovelt

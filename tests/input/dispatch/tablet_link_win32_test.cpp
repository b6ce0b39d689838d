// A tablet link on loopback with the system's own touch injection (none under Wine).
#include <gtest/gtest.h>

#include "dispatch/system_error.h"
#include "input/input_fixture.h"
#include "support/result_assertions.h"
#include "support/test_log.h"

#include <windows.h>

namespace ovelt {
namespace {

using testkit::LinkedInput;
using testkit::ScriptedTablet;

TEST(TabletLinkWithoutTouchInjection, TheInputSideEndsAndTheVideoGoesOn) {
  if (GetProcAddress(GetModuleHandleW(L"user32.dll"), "InitializeTouchInjection") != nullptr) {
    GTEST_SKIP() << "this system has touch injection";
  }
  testkit::TestLog log;
  ScriptedTablet tablet({{std::chrono::milliseconds(0), {1, 0, 0, 0, 0, 0, 0}},
                         {std::chrono::milliseconds(0), {0xFE, 0x01}}});
  auto connection = tablet.connect();
  ASSERT_OK(connection);
  LinkedInput input(std::move(*connection), "\\\\.\\OVELT_NO_SUCH_DISPLAY");
  input.wait();
  ASSERT_TRUE(tablet.wait_events("sent ", 2));
  for (uint8_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t> frame = {0x00, 0x00, 0x00, 0x01, 0x65, i};
    ASSERT_OK(link::write_record(input.send, input.socket, frame));
  }
  ASSERT_TRUE(tablet.wait_video(3));
  // Nothing the tablet sent was acted on: no window list was queued.
  std::lock_guard lock(input.queue->lock);
  EXPECT_TRUE(input.queue->messages.empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"dokunmatik girdi açılamadı: " +
                                                     input::system_error_text(0x8007007F)});
}

}  // namespace
}  // namespace ovelt

// Window placement and pulls of real windows (under Wine in the test runs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/window_pull.h"
#include "platform/desktop_windows.h"
#include "support/result_assertions.h"
#include "support/test_log.h"

// After the program's headers: it includes <windows.h>.
#include "input/real_windows.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using namespace std::chrono_literals;
using testkit::handle_of;
using testkit::make_window;
using testkit::NO_SUCH_DISPLAY;
using testkit::pump_messages;
using testkit::Window;

RECT window_rect(const Window& window) {
  RECT rect{};
  GetWindowRect(window.get(), &rect);
  return rect;
}

MONITORINFO primary_info() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return info;
}

TEST(RealWindows, SetWindowPlacementMovesTheWindow) {
  Window window = make_window(L"Ovelt placement");
  platform::WindowPlacement placement;
  placement.length = platform::WINDOWPLACEMENT_SIZE;
  ASSERT_OK(platform::get_window_placement(handle_of(window), placement));
  EXPECT_EQ(placement.show_cmd, platform::WIN_SW_SHOWNORMAL);
  placement.normal_position = {50, 60, 450, 360};
  placement.flags = 0;
  ASSERT_OK(platform::set_window_placement(handle_of(window), placement));
  const MONITORINFO primary = primary_info();
  const LONG dx = primary.rcWork.left - primary.rcMonitor.left;
  const LONG dy = primary.rcWork.top - primary.rcMonitor.top;
  const RECT moved = window_rect(window);
  EXPECT_EQ(moved.left, 50 + dx);
  EXPECT_EQ(moved.top, 60 + dy);
  EXPECT_EQ(moved.right - moved.left, 400);
  EXPECT_EQ(moved.bottom - moved.top, 300);
}

TEST(RealWindows, PullingWithOneMonitorKeepsTheWindowInsideTheWorkArea) {
  testkit::TestLog log;
  const RECT work = primary_info().rcWork;
  Window inside = make_window(L"Ovelt inside", 0, nullptr, {100, 100, 500, 400});
  Window below =
      make_window(L"Ovelt below", 0, nullptr, {200, work.bottom - 100, 600, work.bottom + 200});
  pump_messages(50ms);
  const RECT before = window_rect(inside);
  pull_window(handle_of(inside), NO_SUCH_DISPLAY);
  pull_window(handle_of(below), NO_SUCH_DISPLAY);
  pump_messages(50ms);
  const RECT after = window_rect(inside);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  const RECT clamped = window_rect(below);
  EXPECT_EQ(clamped.bottom, work.bottom);
  EXPECT_EQ(clamped.bottom - clamped.top, 300);
  EXPECT_EQ(clamped.left, 200);
  const std::string area = rect_text({work.left, work.top, work.right, work.bottom});
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"pencere OveltInputTest " + area + " -> " + area,
                                      "pencere OveltInputTest " + area + " -> " + area}));
}

TEST(RealWindows, AMaximisedWindowIsMaximisedAgain) {
  Window window = make_window(L"Ovelt maximised");
  ShowWindow(window.get(), SW_SHOWMAXIMIZED);
  pump_messages(50ms);
  ASSERT_TRUE(IsZoomed(window.get()));
  pull_window(handle_of(window), NO_SUCH_DISPLAY);
  pump_messages(50ms);
  EXPECT_TRUE(IsZoomed(window.get()));
}

TEST(RealWindows, AClosedWindowIsNotPulled) {
  testkit::TestLog log;
  Window window = make_window(L"Ovelt closed");
  const platform::WindowHandle handle = handle_of(window);
  window.reset();
  pull_window(handle, NO_SUCH_DISPLAY);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"çekilecek pencere kapanmış"});
}

}  // namespace
}  // namespace ovelt

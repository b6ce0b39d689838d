// Pulling windows between the primary screen and the virtual screen of the simulated desktop.
#include <gtest/gtest.h>

#include "commands/window_pull.h"
#include "input/input_fixture.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using platform::Rect;
using platform::WindowHandle;
using testkit::PRIMARY_NAME;
using testkit::TABLET_NAME;

class WindowPullTest : public testkit::InputTest {
 protected:
  WindowHandle window(Rect rect, uint32_t show_cmd = platform::WIN_SW_SHOWNORMAL) {
    sim::SimWindow w;
    w.title = u"Editor";
    w.class_name = u"Notepad";
    w.rect = rect;
    w.show_cmd = show_cmd;
    return sim::add_desktop_window(w);
  }
  static Rect rect_of(WindowHandle h) { return sim::desktop_window(h).value().rect; }
  static std::vector<sim::SimWindowCall::Kind> call_kinds() {
    std::vector<sim::SimWindowCall::Kind> kinds;
    for (const auto& call : sim::window_calls()) kinds.push_back(call.kind);
    return kinds;
  }
};

const std::string TO_TABLET =
    "pencere Notepad {left: 0, top: 0, right: 1920, bottom: 1040} -> {left: 1920, top: 0, "
    "right: 3200, bottom: 800}";

TEST_F(WindowPullTest, ANormalWindowMovesOntoTheTablet) {
  const WindowHandle h = window({100, 50, 1100, 650});
  pull_window(h, TABLET_NAME);
  EXPECT_EQ(rect_of(h), (Rect{1950, 22, 2950, 622}));
  const auto calls = sim::window_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].placement.length, platform::WINDOWPLACEMENT_SIZE);
  EXPECT_EQ(calls[0].placement.flags, 0u);
  EXPECT_EQ(calls[0].placement.show_cmd, platform::WIN_SW_SHOWNORMAL);
  EXPECT_EQ(calls[0].placement.normal_position, (Rect{1950, 22, 2950, 622}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{TO_TABLET});
}

TEST_F(WindowPullTest, AWindowOnTheTabletGoesBackToThePrimaryScreen) {
  const WindowHandle h = window({2000, 100, 2600, 500});
  pull_window(h, TABLET_NAME);
  EXPECT_EQ(rect_of(h), (Rect{155, 160, 755, 560}));
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"pencere Notepad {left: 1920, top: 0, right: 3200, bottom: "
                                     "800} -> {left: 0, top: 0, right: 1920, bottom: 1040}"});
}

TEST_F(WindowPullTest, WorkspaceCoordinatesFollowATaskbarOnTheLeft) {
  sim::set_work_area_insets(PRIMARY_NAME, {48, 0, 0, 0});
  const WindowHandle h = window({100, 0, 1100, 600});  // normal rectangle 52, 0, 1052, 600
  pull_window(h, TABLET_NAME);
  ASSERT_EQ(sim::window_calls().size(), 1u);
  EXPECT_EQ(sim::window_calls()[0].placement.normal_position.left, 1888);
  EXPECT_EQ(rect_of(h).left, 1936);
}

TEST_F(WindowPullTest, AWideWindowGetsTheDestinationsWidth) {
  const WindowHandle h = window({50, 100, 1850, 700});
  pull_window(h, TABLET_NAME);
  EXPECT_EQ(rect_of(h), (Rect{1920, 45, 3200, 645}));
}

TEST_F(WindowPullTest, NoFreeWidthInTheSourcePutsTheWindowAtAnEdge) {
  place_display(PRIMARY_NAME, 0, 0, 1280, 800);
  sim::set_work_area_insets(PRIMARY_NAME, {});
  place_display(TABLET_NAME, 1920, 0, 1920, 1080);
  const struct {
    int32_t left;
    int32_t expected_left;
  } cases[] = {{5, 2560}, {0, 1920}, {-10, 1920}};
  for (const auto& c : cases) {
    const WindowHandle h = window({c.left, 0, c.left + 1280, 600});
    pull_window(h, TABLET_NAME);
    EXPECT_EQ(rect_of(h).left, c.expected_left) << c.left;
    EXPECT_EQ(rect_of(h).right, c.expected_left + 1280) << c.left;
  }
}

TEST_F(WindowPullTest, AMaximisedWindowIsMaximisedAgainOnTheTablet) {
  const WindowHandle h = window({100, 50, 1100, 650}, platform::WIN_SW_SHOWMAXIMIZED);
  pull_window(h, TABLET_NAME);
  EXPECT_EQ(call_kinds(),
            (std::vector<sim::SimWindowCall::Kind>{sim::SimWindowCall::Kind::SetWindowPlacement,
                                                   sim::SimWindowCall::Kind::ShowWindow}));
  EXPECT_EQ(sim::window_calls()[0].placement.show_cmd, platform::WIN_SW_SHOWNORMAL);
  EXPECT_EQ(sim::window_calls()[1].show_command, 3);
  const auto moved = sim::desktop_window(h).value();
  EXPECT_EQ(moved.show_cmd, platform::WIN_SW_SHOWMAXIMIZED);
  EXPECT_EQ(platform::monitor_from_window(h, platform::WIN_MONITOR_DEFAULTTONEAREST),
            sim::monitor_of_display(TABLET_NAME));
}

TEST_F(WindowPullTest, AMinimisedWindowIsShownNormally) {
  const WindowHandle h = window({100, 50, 1100, 650}, platform::WIN_SW_SHOWMINIMIZED);
  pull_window(h, TABLET_NAME);
  EXPECT_EQ(call_kinds(),
            (std::vector<sim::SimWindowCall::Kind>{sim::SimWindowCall::Kind::SetWindowPlacement}));
  EXPECT_EQ(sim::desktop_window(h).value().show_cmd, platform::WIN_SW_SHOWNORMAL);
}

TEST_F(WindowPullTest, MinAndMaxPositionsStayAsRead) {
  const WindowHandle h = window({100, 50, 1100, 650});
  sim::change_desktop_window(h, [](sim::SimWindow& w) {
    w.min_position = {-32000, -32000};
    w.max_position = {7, 8};
  });
  pull_window(h, TABLET_NAME);
  ASSERT_EQ(sim::window_calls().size(), 1u);
  EXPECT_EQ(sim::window_calls()[0].placement.min_position, (platform::Point{-32000, -32000}));
  EXPECT_EQ(sim::window_calls()[0].placement.max_position, (platform::Point{7, 8}));
}

TEST_F(WindowPullTest, AClosedOrUnlistableWindowIsNotMoved) {
  const WindowHandle closed = window({100, 50, 1100, 650});
  sim::close_desktop_window(closed);
  pull_window(closed, TABLET_NAME);
  const WindowHandle tool = window({100, 50, 1100, 650});
  sim::change_desktop_window(
      tool, [](sim::SimWindow& w) { w.ex_style = platform::WIN_WS_EX_TOOLWINDOW; });
  pull_window(tool, TABLET_NAME);
  pull_window(0x1234, TABLET_NAME);
  EXPECT_TRUE(sim::window_calls().empty());
  EXPECT_EQ(log.count("çekilecek pencere kapanmış"), 3u);
  EXPECT_EQ(log.messages().size(), 3u);
}

TEST_F(WindowPullTest, MissingMonitorInformationMovesNothing) {
  for (const auto& results : {std::vector<bool>{false, true}, std::vector<bool>{true, false}}) {
    const WindowHandle h = window({100, 50, 1100, 650});
    sim::script_monitor_info_results(results);
    pull_window(h, TABLET_NAME);
    EXPECT_EQ(rect_of(h), (Rect{100, 50, 1100, 650}));
  }
  EXPECT_TRUE(sim::window_calls().empty());
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"ekran bilgisi alınamadı", "ekran bilgisi alınamadı"}));
}

TEST_F(WindowPullTest, WithoutThePrimarysInformationTheOffsetIsZero) {
  sim::set_work_area_insets(PRIMARY_NAME, {48, 0, 0, 0});
  const WindowHandle h = window({100, 0, 1100, 600});
  sim::script_monitor_info_results({true, true, false});
  pull_window(h, TABLET_NAME);
  ASSERT_EQ(sim::window_calls().size(), 1u);
  // The normal rectangle read (52..1052) is taken as screen columns: off 4 of 872, and the new
  // left is the destination's own edge plus the shift.
  EXPECT_EQ(sim::window_calls()[0].placement.normal_position.left, 1921);
}

TEST_F(WindowPullTest, PlacementFailuresAreLoggedWithTheSystemErrorText) {
  const WindowHandle unread = window({100, 50, 1100, 650});
  sim::change_desktop_window(unread, [](sim::SimWindow& w) { w.get_placement_error = 5; });
  pull_window(unread, TABLET_NAME);
  EXPECT_TRUE(sim::window_calls().empty());

  const WindowHandle unmoved = window({100, 50, 1100, 650}, platform::WIN_SW_SHOWMAXIMIZED);
  sim::change_desktop_window(unmoved, [](sim::SimWindow& w) { w.set_placement_error = 1400; });
  pull_window(unmoved, TABLET_NAME);
  // Not re-maximised after the failure.
  EXPECT_EQ(call_kinds(),
            (std::vector<sim::SimWindowCall::Kind>{sim::SimWindowCall::Kind::SetWindowPlacement}));
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{
                TO_TABLET, "pencere yeri okunamadı: Access is denied. (0x80070005)", TO_TABLET,
                "pencere taşınamadı: Invalid window handle. (0x80070578)"}));
}

TEST_F(WindowPullTest, WithoutTheScreensModeAWindowStaysInsideThePrimaryWorkArea) {
  detach_display(TABLET_NAME);
  const WindowHandle inside = window({100, 50, 1100, 650});
  const WindowHandle below = window({100, 900, 1100, 1300});
  pull_window(inside, TABLET_NAME);
  pull_window(below, TABLET_NAME);
  EXPECT_EQ(rect_of(inside), (Rect{100, 50, 1100, 650}));
  EXPECT_EQ(rect_of(below), (Rect{100, 640, 1100, 1040}));
}

TEST_F(WindowPullTest, TheWorkerPullsByTheHandlesNumber) {
  const WindowHandle h = window({100, 50, 1100, 650});
  run_window_pull_worker(TABLET_NAME, static_cast<uint64_t>(h));
  EXPECT_EQ(rect_of(h), (Rect{1950, 22, 2950, 622}));
}

}  // namespace
}  // namespace ovelt

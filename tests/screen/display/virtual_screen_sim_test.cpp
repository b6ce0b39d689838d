/*
 * Checks adding, turning and removing the virtual screen against a simulated desktop. Adding finds
 * the driver's display, attaches it right of the other attached screens, and then repeats a check
 * of the mode and of DXGI until both agree or twenty attempts are used up. A mode change takes two
 * system calls, one that stores the new mode and one that applies it, and the journal shows both.
 * Failures of adding come back as a text for the user, while a refused removal appears only in the
 * log.
 */
#include "display/virtual_screen.h"

#include <gtest/gtest.h>

#include "display/display_query.h"
#include "sim_desktop_fixture.h"
#include "support/result_assertions.h"
#include "texts/texts.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::screen;

namespace {

using sim::SimDisplay;
using sim::SimSize;

class VirtualScreenTest : public SimDesktopTest {};

// The default desktop has no virtual driver. The empty journals show that the failure comes before
// any mode change or pipe message.
TEST_F(VirtualScreenTest, WithoutTheDriverReportsItMissingAndChangesNothing) {
  const auto added = add_virtual_screen(1920, 1080);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, text(TextId::DriverMissing));
  EXPECT_TRUE(sim::mode_changes().empty());
  EXPECT_TRUE(sim::pipe_messages().empty());
}

TEST_F(VirtualScreenTest, IsPlacedRightOfTheOtherScreens) {
  struct Case {
    const char* what;
    std::vector<SimDisplay> others;
    int32_t expected_x;
  };
  // If this detached screen counted, the expected x would be 8000 + 1920 = 9920.
  SimDisplay detached = screen("\\\\.\\DISPLAY5", 8000, 1920, 1080);
  detached.attached = false;
  // The expected x is the largest right edge of the attached screens. It is not raised to 0: a
  // lone screen from -3840 with width 1920 ends at -1920, and the new one starts there. Only an
  // empty desktop gives 0 by default.
  const Case cases[] = {
      {"no other screen", {}, 0},
      {"one screen at 0", {screen("\\\\.\\DISPLAY1", 0, 1920, 1080)}, 1920},
      {"screens at 0 and left of it",
       {screen("\\\\.\\DISPLAY1", 0, 2560, 1440), screen("\\\\.\\DISPLAY2", -1920, 1920, 1080)},
       2560},
      {"only screen ends at 0", {screen("\\\\.\\DISPLAY1", -1920, 1920, 1080)}, 0},
      {"only screen far left", {screen("\\\\.\\DISPLAY1", -3840, 1920, 1080)}, -1920},
      {"a detached screen does not count",
       {screen("\\\\.\\DISPLAY1", 0, 1920, 1080), detached},
       1920},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimDesktop desktop;
    // This desktop is built from nothing, so it needs an adapter of its own before displays can
    // belong to it.
    desktop.adapters.push_back(sim::SimAdapter{0x8086, false});
    desktop.displays = c.others;
    // Adds the driver to the local copy, so it must come before set_desktop.
    const std::string name = sim::add_virtual_driver(desktop, {{1920, 1080}});
    sim::set_desktop(desktop);

    const auto added = add_virtual_screen(1920, 1080);
    ASSERT_OK(added);
    EXPECT_EQ(added->device_name, name);
    const auto shown = display_named(name);
    EXPECT_TRUE(shown.attached);
    EXPECT_EQ(shown.x, c.expected_x);
    EXPECT_EQ(shown.y, 0);
    EXPECT_EQ(display_rect(name), (DisplayRect{c.expected_x, 0, c.expected_x + 1920, 1080}));
  }
}

TEST_F(VirtualScreenTest, OddQuarterTurnsSwapTheSize) {
  const std::string name = install_driver({{2000, 1200}});
  for (QuarterTurns q = 0; q < 4; ++q) {
    SCOPED_TRACE(static_cast<int>(q));
    sim::clear_journal();
    EXPECT_TRUE(apply_display_mode(name, DisplayModeChange{1, 2000, 1200, q}));
    const auto calls = sim::mode_changes();
    // The first call stores the mode under the display's name, and the second, with an empty name,
    // applies what was stored.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, name);
    // The sum of the position flag 0x20, the orientation flag 0x80, the width flag 0x80000 and the
    // height flag 0x100000.
    EXPECT_EQ(calls[0].fields, 0x1800A0u);
    EXPECT_EQ(calls[0].flags, 0x10000001u);  // CDS_UPDATEREGISTRY | CDS_NORESET
    // The record carries the turned size: 2000x1200 with one or three turns is sent as 1200x2000.
    EXPECT_EQ(calls[0].width, q % 2 ? 1200u : 2000u);
    EXPECT_EQ(calls[0].height, q % 2 ? 2000u : 1200u);
    EXPECT_EQ(calls[0].orientation, q);
    EXPECT_EQ(calls[0].x, 1920);  // right of the 1920-wide screen, itself not counted
    EXPECT_TRUE(calls[1].name.empty());
    const auto shown = display_named(name);
    EXPECT_EQ(shown.orientation, q);
    EXPECT_EQ(shown.width, q % 2 ? 1200u : 2000u);
  }
}

TEST_F(VirtualScreenTest, LogsBothResultsWhenTheSystemRefuses) {
  struct Case {
    int32_t refuse;
    int32_t apply;
    bool ok;
    const char* logged;
  };
  // The first number is the result of storing, the second that of applying; the attach succeeds
  // only when both are 0, and the log line gives them in this order.
  const Case cases[] = {
      {0, 0, true, nullptr},
      {-2, 0, false, "ekran ayarı olmadı: -2 0"},
      {0, -1, false, "ekran ayarı olmadı: 0 -1"},
      {-2, -1, false, "ekran ayarı olmadı: -2 -1"},
  };
  const std::string name = install_driver({{1920, 1080}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refuse * 10 + c.apply);
    // Both results are set anew in each case, because the display keeps the values of the case
    // before.
    sim::update_desktop([&](sim::SimDesktop& desktop) {
      desktop.apply_result = c.apply;
      testkit::change_display(desktop, name, [&](sim::SimDisplay& d) { d.refuse = c.refuse; });
    });
    sim::clear_journal();
    // The log grows over the whole test, so each case compares with the count before its own call.
    const size_t lines_before = log_messages().size();
    EXPECT_EQ(attach_display(name, 1920, 1080, 0), c.ok);
    // The stored changes are applied whatever the first call gave.
    ASSERT_EQ(sim::mode_changes().size(), 2u);
    const auto lines = log_messages();
    if (c.logged == nullptr) {
      EXPECT_EQ(lines.size(), lines_before);
    } else {
      ASSERT_EQ(lines.size(), lines_before + 1);
      EXPECT_EQ(lines.back(), c.logged);
    }
  }
}

TEST_F(VirtualScreenTest, ARefusedAttachIsReportedWithTheSize) {
  const std::string name = install_driver({{1920, 1080}});
  // Only the applying call fails here, which is why the log reads 0 and then -1.
  sim::update_desktop([&](sim::SimDesktop& desktop) { desktop.apply_result = -1; });
  const auto added = add_virtual_screen(1920, 1080);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, fill(text(TextId::CouldNotAddVirtualScreenAt), 1920, 1080));
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"ekran ayarı olmadı: 0 -1"}));
}

TEST_F(VirtualScreenTest, AnOfferedSizeTouchesNeitherTheSettingsFileNorThePipe) {
  // A size counts as offered in either orientation, so 1080x1920 serves a request for 1920x1080
  // and the driver's settings need no change.
  const std::string name = install_driver({{1080, 1920}});  // offered the other way round
  const auto added = add_virtual_screen(1920, 1080);
  ASSERT_OK(added);
  EXPECT_FALSE(settings().has_value());
  EXPECT_TRUE(sim::pipe_messages().empty());
  // Adapter 0, output 1 and the adapter's vendor id: the default screen is already output 0 there.
  EXPECT_EQ(*added, (VirtualScreen{name, 0, 1, 0x8086}));
}

TEST_F(VirtualScreenTest, FailsAfterTwentyAttemptsWhenTheAttachedModeDiffers) {
  const std::string name = install_driver({{1920, 1080}});
  // The attach succeeds, but the display then shows 1920x1200 instead of the requested 1920x1080,
  // so no attempt can match.
  testkit::update_display(name, [](sim::SimDisplay& d) { d.forced = SimSize{1920, 1200}; });
  const auto added = add_virtual_screen(1920, 1080);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, text(TextId::VirtualScreenDidNotAppear));
  // Only the 250 ms pauses add up, 5000 ms in all. With a wrong mode an attempt ends before the
  // wait for DXGI, which also explains the empty log.
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(20 * 250));
  // Nothing is undone: the screen stays attached until it is removed.
  EXPECT_TRUE(display_named(name).attached);
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(VirtualScreenTest, FailsAfterTwentyAttemptsWhenDxgiNeverShowsItUpright) {
  const std::string name = install_driver({{1920, 1080}});
  // DXGI value 2 is one quarter turn, while the mode itself is upright and right. Each attempt
  // thus gets as far as the DXGI wait and uses up all its polls.
  testkit::update_display(name, [](sim::SimDisplay& d) { d.dxgi_rotation = 2; });
  const auto added = add_virtual_screen(1920, 1080);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, text(TextId::VirtualScreenDidNotAppear));
  // Each attempt waited 60 polls of 50 ms for DXGI, then paused 250 ms.
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(20 * (60 * 50 + 250)));
  const auto lines = log_messages();
  // Every failed wait logs one line, so there is one for each attempt.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "DXGI (1, 1920, 1080), 0 çeyrek bekleniyordu");
}

TEST_F(VirtualScreenTest, DxgiWalkFailuresEndTheAttempt) {
  struct Case {
    const char* what;
    std::function<void(sim::SimDesktop&, const std::string&)> change;
  };
  // In the last case the virtual screen's own output is fine, but the walk stops at the first
  // output whose description cannot be read and never reaches it.
  const Case cases[] = {
      {"no factory", [](sim::SimDesktop& d, const std::string&) { d.factory_fails = true; }},
      {"not an output",
       [](sim::SimDesktop& d, const std::string& name) {
         testkit::change_display(d, name, [](sim::SimDisplay& s) { s.dxgi_hidden = true; });
       }},
      {"an earlier output without a description",
       [](sim::SimDesktop& d, const std::string&) { d.displays[0].desc_fails = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from a clean desktop, since the faults set by the previous one would
    // otherwise remain.
    sim::set_desktop(sim::default_desktop());
    const std::string name = install_driver({{1920, 1080}});
    // The change runs after the driver is installed, because one case needs the display's name.
    sim::update_desktop([&](sim::SimDesktop& d) { c.change(d, name); });
    const auto added = add_virtual_screen(1920, 1080);
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().text, text(TextId::VirtualScreenDidNotAppear));
  }
}

TEST_F(VirtualScreenTest, FindsTheOutputOnASecondAdapter) {
  struct Case {
    bool other_screen_on_second_adapter;
    bool desc1_fails;
    VirtualScreen expected;
  };
  // Output numbers start again on each adapter: the default screen on adapter 0 does not count,
  // while another screen on adapter 1 moves the virtual one from 0 to 1. An unreadable adapter
  // description leaves the vendor id at 0 without failing the add.
  const Case cases[] = {
      {false, false, {"", 1, 0, 0x10DE}},
      {true, false, {"", 1, 1, 0x10DE}},
      {false, true, {"", 1, 0, 0}},
  };
  for (const auto& c : cases) {
    sim::SimDesktop desktop = sim::default_desktop();
    desktop.adapters.push_back(sim::SimAdapter{0x10DE, c.desc1_fails});
    if (c.other_screen_on_second_adapter) {
      auto other = screen("\\\\.\\DISPLAY2", -1280, 1280, 1024);
      other.adapter = 1;
      desktop.displays.push_back(other);
    }
    const std::string name = sim::add_virtual_driver(desktop, {{2560, 1600}}, 1);
    sim::set_desktop(desktop);
    const auto added = add_virtual_screen(2560, 1600);
    ASSERT_OK(added);
    // The name is known only once the driver has been added, so the table leaves it empty and it
    // is filled in here.
    VirtualScreen expected = c.expected;
    expected.device_name = name;
    EXPECT_EQ(*added, expected);
  }
}

TEST_F(VirtualScreenTest, RemoveDetachesOnlyAnAttachedScreen) {
  remove_virtual_screen();  // no driver
  EXPECT_TRUE(sim::mode_changes().empty());

  const std::string name = install_driver({{1920, 1080}});
  remove_virtual_screen();  // detached
  EXPECT_TRUE(sim::mode_changes().empty());

  ASSERT_TRUE(attach_display(name, 1920, 1080, 0));
  // Forgets the two calls made by attaching, so that the count below covers the removal alone.
  sim::clear_journal();
  remove_virtual_screen();
  const auto calls = sim::mode_changes();
  ASSERT_EQ(calls.size(), 2u);
  // Position, width and height flags without the orientation flag: 0x20 + 0x80000 + 0x100000. With
  // a size of zero this is the system's request to detach a display.
  EXPECT_EQ(calls[0].fields, 0x180020u);
  EXPECT_EQ(calls[0].width, 0u);
  EXPECT_EQ(calls[0].height, 0u);
  EXPECT_EQ(calls[0].x, 0);
  EXPECT_FALSE(display_named(name).attached);
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(VirtualScreenTest, ARefusedRemovalIsOnlyLogged) {
  const std::string name = install_driver({{1920, 1080}});
  ASSERT_TRUE(attach_display(name, 1920, 1080, 0));
  // Set only after the attach, which would otherwise be refused as well.
  sim::update_desktop([&](sim::SimDesktop& desktop) { desktop.apply_result = -1; });
  // Nothing is returned to the caller, so the log line and the still attached screen are the only
  // signs of the refusal.
  remove_virtual_screen();
  EXPECT_TRUE(display_named(name).attached);
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"ekran ayarı olmadı: 0 -1"}));
}

}  // namespace
}  // namespace ovelt

/*
 * Drives step_display_scale against the simulated desktop, with a virtual display installed and
 * attached for each test. set_scale puts the display's range and current step in place and clears
 * its count of sets; a test then takes a step and checks both the returned percentage and what the
 * display holds afterwards. Faults are added only after that preparation, so they hit the step
 * alone.
 */
#include "display/display_scale.h"

#include <gtest/gtest.h>

#include "display/virtual_screen.h"
#include "sim_desktop_fixture.h"

namespace ovelt {

using namespace ovelt::screen;

namespace {

class DisplayScaleTest : public SimDesktopTest {
 protected:
  void SetUp() override {
    SimDesktopTest::SetUp();
    name_ = install_driver({{1920, 1200}});
    ASSERT_TRUE(attach_display(name_, 1920, 1200, 0));
  }

  void set_scale(int32_t minimum, int32_t current, int32_t maximum) {
    testkit::update_display(name_, [&](sim::SimDisplay& d) {
      d.scale_min = minimum;
      d.scale_current = current;
      d.scale_max = maximum;
      // Cleared so that each case counts only its own sets.
      d.scale_sets = 0;
    });
  }

  std::string name_;
};

TEST_F(DisplayScaleTest, StepsWithinTheRange) {
  struct Case {
    int32_t minimum, current, maximum, delta;
    std::optional<uint32_t> percent;
    int32_t step_after;
    uint32_t sets;
  };
  // The percentage is found by the distance from the minimum, which stands for 100. From 0 in
  // -2..4, one step up is 1, three above the minimum: 100, 125, 150, 175. In the last row the sum
  // -5 + 1 = -4 is what gets raised to 0.
  const Case cases[] = {
      {-2, 0, 4, +1, 175, 1, 1},
      {-2, 0, 4, -1, 125, -1, 1},
      {-2, 4, 4, +1, 250, 4, 0},             // at the maximum: nothing set, the current percentage
      {-2, -2, 4, -1, 100, -2, 0},           // at the minimum
      {0, 11, 20, +1, std::nullopt, 12, 1},  // a step without a percentage is still set
      {0, 10, 20, +1, 500, 11, 1},
      {3, 1, 2, +1, std::nullopt, 1, 0},  // minimum above maximum
      {0, -5, 4, +1, 100, 0, 1},          // a current step below the range is clamped into it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " at " +
                 std::to_string(c.current) + " by " + std::to_string(c.delta));
    set_scale(c.minimum, c.current, c.maximum);
    EXPECT_EQ(step_display_scale(name_, c.delta), c.percent);
    const auto shown = display_named(name_);
    EXPECT_EQ(shown.scale_current, c.step_after);
    EXPECT_EQ(shown.scale_sets, c.sets);
  }
}

TEST_F(DisplayScaleTest, FailuresGiveNothingAndSetNothing) {
  struct Case {
    const char* what;
    std::function<void(sim::SimDesktop&)> change;
  };
  // Turns a change to the virtual display into a change to the desktop. It captures this rather
  // than the name, because name_ is assigned again for every case and must be read when the change
  // runs.
  const auto on_virtual = [this](std::function<void(sim::SimDisplay&)> change) {
    return [this, change](sim::SimDesktop& desktop) {
      testkit::change_display(desktop, name_, change);
    };
  };
  const Case cases[] = {
      {"buffer sizes fail", [](sim::SimDesktop& d) { d.buffer_sizes_result = 31; }},
      {"query fails", [](sim::SimDesktop& d) { d.query_result = 87; }},
      {"no source name", on_virtual([](sim::SimDisplay& d) { d.source_name_fails = true; })},
      {"no scale", on_virtual([](sim::SimDisplay& d) { d.scale_get_fails = true; })},
      {"set refused", on_virtual([](sim::SimDisplay& d) { d.scale_set_fails = true; })},
      {"detached", on_virtual([](sim::SimDisplay& d) { d.attached = false; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh desktop for each case; the fault of the one before would otherwise remain.
    sim::set_desktop(sim::default_desktop());
    name_ = install_driver({{1920, 1200}});
    ASSERT_TRUE(attach_display(name_, 1920, 1200, 0));
    set_scale(-2, 0, 4);
    sim::update_desktop(c.change);
    EXPECT_EQ(step_display_scale(name_, +1), std::nullopt);
    const auto shown = display_named(name_);
    EXPECT_EQ(shown.scale_current, 0);
    // A refused set must not count as a set either.
    EXPECT_EQ(shown.scale_sets, 0u);
  }
}

TEST_F(DisplayScaleTest, AConfigurationThatChangesBetweenTheCallsIsAskedForAgain) {
  struct Case {
    uint32_t changes;
    std::optional<uint32_t> percent;
  };
  // Three attempts in all: two changes are outlived, a third ends the command.
  const Case cases[] = {{1, 150u}, {2, 150u}, {3, std::nullopt}};
  // From step 1 in 0..4 a step up reaches 2, which is 150 percent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes);
    set_scale(0, 1, 4);
    sim::update_desktop([&](sim::SimDesktop& d) { d.config_changes = c.changes; });
    EXPECT_EQ(step_display_scale(name_, +1), c.percent);
    EXPECT_EQ(display_named(name_).scale_current, c.percent ? 2 : 1);
    // Each attempt uses up one change, so zero left after three shows that all three attempts were
    // made.
    EXPECT_EQ(sim::desktop().config_changes, 0u);
  }
}

TEST_F(DisplayScaleTest, AnotherPathWithoutANameIsSkipped) {
  set_scale(0, 1, 4);
  // Breaks the name of a display other than the virtual one. The search must go past it instead of
  // giving up.
  sim::update_desktop(
      [](sim::SimDesktop& desktop) { desktop.displays[0].source_name_fails = true; });
  EXPECT_EQ(step_display_scale(name_, +1), 150u);
  EXPECT_EQ(step_display_scale("\\\\.\\NOSUCH", +1), std::nullopt);
}

}  // namespace
}  // namespace ovelt

/*
 * Checks how a rotation reported by DXGI is read, waited for and followed when a new one is
 * requested. The tests change the simulated display directly, so that DXGI can disagree with the
 * mode that was set, and then look at the display, the log and the virtual time slept. Following a
 * request changes the mode first and waits for DXGI only if that succeeded. The caller's current
 * rotation takes the requested value even on failure, which is what prevents a retry.
 */
#include "display/rotation.h"

#include <gtest/gtest.h>

#include "display/virtual_screen.h"
#include "sim_desktop_fixture.h"

namespace ovelt {

using namespace ovelt::screen;

namespace {

class RotationTest : public SimDesktopTest {
 protected:
  // The virtual screen attached upright at 1920x1200.
  std::string attached_screen() {
    // The driver has to be installed first, since adding the screen fails without it.
    const std::string name = install_driver({{1920, 1200}});
    EXPECT_TRUE(add_virtual_screen(1920, 1200).has_value());
    // Drops the mode changes made by attaching, so a test that expects an empty journal sees only
    // its own calls.
    sim::clear_journal();
    return name;
  }
};

TEST_F(RotationTest, DxgiRotationValuesAsQuarterTurns) {
  const std::string name = attached_screen();
  struct Case {
    uint32_t dxgi;
    QuarterTurns expected;
  };
  // DXGI values 1 to 4 map to 0 to 3 turns; 0 and values out of range, such as 5, count as
  // upright.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {0xFFFFFFFF, 0}};
  for (const auto& c : cases) {
    // Only the reported rotation changes, not the mode, so the size stays 1920x1200 even for odd
    // turns.
    testkit::update_display(name, [&](sim::SimDisplay& d) { d.dxgi_rotation = c.dxgi; });
    EXPECT_EQ(dxgi_rotation(name), (std::optional<DxgiState>(DxgiState{c.expected, 1920, 1200})))
        << c.dxgi;
  }
  EXPECT_EQ(dxgi_rotation("\\\\.\\NOSUCH"), std::nullopt);
}

TEST_F(RotationTest, WaitGivesUpAfterSixtyPollsAndLogsTheLastState) {
  const std::string name = install_driver({{1920, 1200}});
  // Attached with one quarter turn, the screen is 1200 wide and 1920 high, and DXGI value 2 also
  // means one turn. Waiting for 0 therefore cannot succeed.
  ASSERT_TRUE(attach_display(name, 1920, 1200, 1));
  testkit::update_display(name, [](sim::SimDisplay& d) { d.dxgi_rotation = 2; });
  EXPECT_FALSE(wait_for_rotation(name, 0));
  // The pause follows the last poll too: 60 x 50 ms = 3000 ms, spent on the virtual clock.
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(60 * 50));
  EXPECT_EQ(log_messages(),
            (std::vector<std::string>{"DXGI (1, 1200, 1920), 0 çeyrek bekleniyordu"}));
}

TEST_F(RotationTest, WaitLogsAnOutputThatIsGone) {
  const std::string name = attached_screen();
  testkit::update_display(name, [](sim::SimDisplay& d) { d.dxgi_hidden = true; });
  EXPECT_FALSE(wait_for_rotation(name, 0));
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"DXGI yok, 0 çeyrek bekleniyordu"}));
}

TEST_F(RotationTest, WaitEndsAtOnceWhenDxgiShowsTheRotation) {
  const std::string name = attached_screen();
  EXPECT_TRUE(wait_for_rotation(name, 0));
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(0));
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(RotationTest, TheStepFollowsTheRequestedRotation) {
  struct Case {
    QuarterTurns requested;
    uint32_t width;
    uint32_t height;
  };
  // The cases run in sequence on one screen, each starting from the rotation the previous one
  // left, and the last returns it to upright.
  const Case cases[] = {{1, 1200, 1920}, {2, 1920, 1200}, {3, 1200, 1920}, {0, 1920, 1200}};
  const std::string name = attached_screen();
  QuarterTurns current = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.requested));
    const size_t lines = log_messages().size();
    // The size passed in is always the upright one; the swap for odd turns happens inside, so
    // callers must not swap it first.
    follow_requested_rotation(name, 1920, 1200, current, c.requested);
    EXPECT_EQ(current, c.requested);
    const auto shown = display_named(name);
    EXPECT_EQ(shown.orientation, c.requested);
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    EXPECT_EQ(shown.x, 1920);  // still right of the other screen
    const auto messages = log_messages();
    ASSERT_EQ(messages.size(), lines + 1);
    EXPECT_EQ(messages.back(),
              "sanal ekran " + std::to_string(c.requested) + " çeyrek tur döndü: tamam");
  }
}

TEST_F(RotationTest, ARequestEqualToTheCurrentRotationDoesNothing) {
  const std::string name = attached_screen();
  // The screen is really upright here. Nothing happens because the request is compared with this
  // variable, not with the display.
  QuarterTurns current = 2;
  follow_requested_rotation(name, 1920, 1200, current, 2);
  EXPECT_EQ(current, 2);
  EXPECT_TRUE(sim::mode_changes().empty());
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(RotationTest, ARefusedRotationIsLoggedAndNotRetried) {
  const std::string name = attached_screen();
  testkit::update_display(name, [](sim::SimDisplay& d) { d.refuse = -2; });
  QuarterTurns current = 0;
  follow_requested_rotation(name, 1920, 1200, current, 1);
  // The request is recorded as current although it was refused, so the same request below is a
  // no-op.
  EXPECT_EQ(current, 1);
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(0));  // no wait for DXGI
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"ekran ayarı olmadı: -2 0",
                                                      "sanal ekran 1 çeyrek tur döndü: olmadı"}));
  sim::clear_journal();
  follow_requested_rotation(name, 1920, 1200, current, 1);
  EXPECT_TRUE(sim::mode_changes().empty());
}

TEST_F(RotationTest, ARotationThatDxgiNeverShowsIsLoggedAsFailed) {
  const std::string name = attached_screen();
  // DXGI is pinned to upright while the mode change succeeds, so the log shows 0 turns with the
  // already swapped size 1200x1920.
  testkit::update_display(name, [](sim::SimDisplay& d) { d.dxgi_rotation = 1; });
  QuarterTurns current = 0;
  follow_requested_rotation(name, 1920, 1200, current, 3);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"DXGI (0, 1200, 1920), 3 çeyrek bekleniyordu",
                                                      "sanal ekran 3 çeyrek tur döndü: olmadı"}));
}

}  // namespace
}  // namespace ovelt

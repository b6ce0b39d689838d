// The connection loop against hostile hosts and tablets on loopback, in virtual time: an
// impostor announcing the paired id, a tablet that restarts mid-handshake, answers trickled a
// byte at a time, and a Disconnect while the tablet keeps silent.
#include <gtest/gtest.h>

#include "cycle_fixture.h"
#include "platform/net.h"

namespace ovelt {

using namespace ovelt::testkit;

namespace {

std::string screen_failure() {
  return fill(text(TextId::CouldNotOpenVirtualScreen), text(TextId::DriverMissing));
}

std::function<bool(const Status&)> searching_with(std::string note) {
  return [n = std::move(note)](const Status& s) {
    const auto* searching = std::get_if<status::Searching>(&s);
    return searching != nullptr && searching->note == n;
  };
}

std::function<bool(const Status&)> failed(std::string message) {
  return [m = std::move(message)](const Status& s) {
    const auto* f = std::get_if<status::Failed>(&s);
    return f != nullptr && f->message == m;
  };
}

// ---- An impostor announcing the paired tablet's id from another address, first

struct Impostor {
  const char* what;
  bool knows_pc;
  emulator::Misbehaviour misbehaviour;
};

class ImpostorCycle : public ConnectionCycle, public testing::WithParamInterface<Impostor> {};

TEST_P(ImpostorCycle, CannotHideTheRealTablet) {
  auto& real = add_tablet({.model = "Real",
                           .host = 3,
                           .paired = true,
                           .knows_pc = true,
                           .reply_delay = std::chrono::milliseconds(300)});
  auto& impostor = add_tablet({.model = "Impostor",
                               .host = 2,
                               .knows_pc = GetParam().knows_pc,
                               .misbehaviour = GetParam().misbehaviour,
                               .announced_id = real.id});
  remove_driver();
  start();
  ASSERT_TRUE(statuses().wait_for(failed(screen_failure()))) << statuses().text();
  // The same pass's other reply with the paired id is tried next, at once.
  EXPECT_EQ(published(),
            (std::vector<std::string>{"Searching()", "Connecting(Impostor)", "Connecting(Real)",
                                      "Failed(" + screen_failure() + ")"}));
  // (A trickler's own pauses move the virtual clock on.)
  if (GetParam().misbehaviour != emulator::Misbehaviour::Trickle) {
    const auto slept = statuses().slept();
    EXPECT_LT(slept[2] - slept[1], app::RETRY_PAUSE);
  }
  EXPECT_TRUE(real.log.wait_event("linked pc="));
  EXPECT_EQ(impostor.log.count("linked pc="), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ImpostorCycle,
    testing::Values(Impostor{"Refuses", false, emulator::Misbehaviour::None},
                    Impostor{"FailsItsProof", true, emulator::Misbehaviour::None},
                    Impostor{"Resets", true, emulator::Misbehaviour::Reset},
                    Impostor{"Trickles", true, emulator::Misbehaviour::Trickle}),
    [](const testing::TestParamInfo<Impostor>& case_info) {
      return std::string(case_info.param.what);
    });

// ---- A tablet app closed while the PC waited for its answer, then started again

enum class Forget { AfterTheSkipTime, OnDisconnectAndConnect };

class RestartedTabletCycle : public ConnectionCycle, public testing::WithParamInterface<Forget> {};

TEST_P(RestartedTabletCycle, IsLinkedAgain) {
  auto& tablet = add_tablet({.model = "Restarted",
                             .paired = true,
                             .knows_pc = true,
                             .misbehaviour = emulator::Misbehaviour::CloseAfterHello});
  remove_driver();
  start();
  const std::string note =
      fill(text(TextId::Skipped), "127.0.0.2", text(TextId::TabletDoesNotKnowPc));
  const auto skipped = statuses().wait_for(searching_with(note));
  ASSERT_TRUE(skipped);
  restart(tablet, emulator::Misbehaviour::None);
  if (GetParam() == Forget::AfterTheSkipTime) {
    sim::advance_clock(app::SKIP_TIME);
  } else {
    PAUSED.store(true);
    ASSERT_TRUE(statuses().wait_for_kind<status::Disconnected>(*skipped));
    PAUSED.store(false);
  }
  ASSERT_TRUE(statuses().wait_for(failed(screen_failure()))) << statuses().text();
  EXPECT_TRUE(tablet.log.wait_event("linked pc="));
  EXPECT_EQ(tablet.log.count("link-hello"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Hostile, RestartedTabletCycle,
                         testing::Values(Forget::AfterTheSkipTime, Forget::OnDisconnectAndConnect),
                         [](const testing::TestParamInfo<Forget>& case_info) {
                           return case_info.param == Forget::AfterTheSkipTime
                                      ? std::string("AfterTheSkipTime")
                                      : std::string("OnDisconnectAndConnect");
                         });

// ---- Answers trickled a byte every few seconds end at the handshake's deadline

TEST_F(ConnectionCycle, ATrickledLinkAnswerEndsAtTheHandshakeDeadline) {
  auto& tablet = add_tablet({.model = "Trickler",
                             .paired = true,
                             .knows_pc = true,
                             .misbehaviour = emulator::Misbehaviour::Trickle});
  start();
  const std::string note =
      fill(text(TextId::CouldNotConnectToTablet), platform::receive_timed_out_error().text);
  ASSERT_TRUE(statuses().wait_for(searching_with(note))) << statuses().text();
  EXPECT_EQ(tablet.log.count("linked pc="), 0u);
}

TEST_F(ConnectionCycle, ATrickledPairingAnswerEndsAtItsDeadline) {
  auto& tablet = add_tablet({.model = "Trickler", .misbehaviour = emulator::Misbehaviour::Trickle});
  start();
  const auto failed_at = statuses().wait_for([](const Status& s) {
    const auto* p = std::get_if<status::PairFailed>(&s);
    return p != nullptr && p->reason == platform::receive_timed_out_error().text;
  });
  ASSERT_TRUE(failed_at) << statuses().text();
  EXPECT_EQ(published(),
            (std::vector<std::string>{"Searching()", describe(statuses().history()[*failed_at])}));
  EXPECT_EQ(tablet.log.count("code "), 0u);
}

// ---- Disconnect while the tablet keeps silent in the link handshake

TEST_F(ConnectionCycle, ADisconnectDuringTheLinkHandshakeIsHonoured) {
  add_tablet({.model = "Silent",
              .paired = true,
              .knows_pc = true,
              .misbehaviour = emulator::Misbehaviour::Silence});
  start();
  const auto connecting = statuses().wait_for_kind<status::Connecting>();
  ASSERT_TRUE(connecting);
  PAUSED.store(true);
  const auto disconnected = statuses().wait_for_kind<status::Disconnected>(*connecting);
  ASSERT_TRUE(disconnected);
  // Straight to Disconnected: no failed attempt, no pause after one.
  EXPECT_EQ(*disconnected, *connecting + 1) << statuses().text();
  const auto slept = statuses().slept();
  EXPECT_LT(slept[*disconnected] - slept[*connecting], app::RETRY_PAUSE);
}

}  // namespace
}  // namespace ovelt

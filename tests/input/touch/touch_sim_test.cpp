// Touch frames, the contact table and the dispatch of payloads on the input thread's side,
// called directly over the simulated desktop.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "dispatch/input_thread.h"
#include "dispatch/tablet_messages.h"
#include "input/input_fixture.h"
#include "platform/process.h"
#include "sim/sim.h"
#include "support/result_assertions.h"
#include "touch/touch_injection.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using testkit::TABLET_NAME;

struct Record {
  uint8_t id;
  uint8_t kind;
  uint16_t a;
  uint16_t b;
};

std::vector<uint8_t> frame(std::initializer_list<Record> records) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(records.size())};
  for (const Record& r : records) {
    bytes.insert(bytes.end(),
                 {r.id, r.kind, static_cast<uint8_t>(r.a >> 8), static_cast<uint8_t>(r.a),
                  static_cast<uint8_t>(r.b >> 8), static_cast<uint8_t>(r.b)});
  }
  return bytes;
}

// The contacts of an injection call, as (id, flags, x, y).
std::vector<Contact> injected(const sim::SimTouchInjection& call) {
  std::vector<Contact> contacts;
  for (const auto& info : call.contacts) {
    contacts.push_back(Contact{info.pointer_info.pointer_id, info.pointer_info.pointer_flags,
                               info.pointer_info.pixel_location.x,
                               info.pointer_info.pixel_location.y});
  }
  return contacts;
}

const std::string BAD_FRAME = "bozuk dokunma karesi, dokunma kapatıldı";

class TouchTest : public testkit::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    session.device_name = TABLET_NAME;
    session.rotation = std::make_shared<RequestedRotation>(0);
    session.slot = std::make_shared<EncoderSlot>();
    session.queue = std::make_shared<OutgoingQueue>();
    session.workers.command = [this](std::string name, std::shared_ptr<OutgoingQueue> queue,
                                     uint8_t code) {
      commands.push_back(name + " " + std::to_string(code));
      EXPECT_EQ(queue, session.queue);
    };
    session.workers.window_pull = [this](std::string name, uint64_t handle) {
      pulls.push_back(name + " " + std::to_string(handle));
    };
    begin_touch_handling(session);
  }

  Dispatched dispatch(const std::vector<uint8_t>& payload) {
    return dispatch_payload(session, payload);
  }

  InputSession session;
  std::vector<std::string> commands;
  std::vector<std::string> pulls;
};

TEST_F(TouchTest, EmptyFrameIsValidAndChangesNothing) {
  session.touch.rect = {1, 2, 3, 4};
  EXPECT_EQ(dispatch({0x00}), Dispatched::Continue);
  EXPECT_TRUE(sim::touch_injections().empty());
  EXPECT_EQ(session.touch.rect, (screen::DisplayRect{1, 2, 3, 4}));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(TouchTest, DownMoveAndUpOnTheVirtualScreen) {
  ASSERT_EQ(session.touch.rect, (screen::DisplayRect{1920, 0, 3200, 800}));
  ASSERT_EQ(dispatch(frame({{0, 0, 0, 0}})), Dispatched::Continue);
  ASSERT_EQ(dispatch(frame({{0, 0, 32768, 65535}})), Dispatched::Continue);
  ASSERT_EQ(dispatch(frame({{0, 1, 65535, 65535}})), Dispatched::Continue);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(injected(calls[0]), (std::vector<Contact>{{0, 0x10006, 1920, 0}}));
  EXPECT_EQ(injected(calls[1]), (std::vector<Contact>{{0, 0x20006, 2559, 799}}));
  // The up lifts where its own record says: a move there first, then the up in place.
  EXPECT_EQ(injected(calls[2]), (std::vector<Contact>{{0, 0x20006, 3199, 799}}));
  EXPECT_EQ(injected(calls[3]), (std::vector<Contact>{{0, 0x40000, 3199, 799}}));
  EXPECT_EQ(session.touch.contacts[0].active & 1, 0u);
  for (const auto& call : calls) {
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.contacts[0].contact.right - call.contacts[0].contact.left, 4);
  }
}

TEST_F(TouchTest, TheRectangleIsReadAgainOnlyAtANewGesture) {
  session.touch.rect = {};  // stale
  ASSERT_EQ(dispatch(frame({{1, 0, 0, 0}})), Dispatched::Continue);
  EXPECT_EQ(session.touch.rect, (screen::DisplayRect{1920, 0, 3200, 800}));
  // The screen moves while a contact is down: the gesture keeps the old rectangle.
  place_display(TABLET_NAME, 3840, 0, 1280, 800);
  ASSERT_EQ(dispatch(frame({{1, 2, 0, 0}, {2, 0, 0, 0}})), Dispatched::Continue);
  ASSERT_EQ(dispatch(frame({{2, 1, 0, 0}})), Dispatched::Continue);
  EXPECT_EQ(session.touch.rect, (screen::DisplayRect{1920, 0, 3200, 800}));
  // The next gesture picks the new place up.
  ASSERT_EQ(dispatch(frame({{3, 0, 0, 0}})), Dispatched::Continue);
  EXPECT_EQ(session.touch.rect, (screen::DisplayRect{3840, 0, 5120, 800}));
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(injected(calls[1]),
            (std::vector<Contact>{{1, 0x48000, 1920, 0}, {2, 0x10006, 1920, 0}}));
  EXPECT_EQ(injected(calls[3]), (std::vector<Contact>{{3, 0x10006, 3840, 0}}));
}

TEST_F(TouchTest, ARectangleIsReadEvenForAFrameThatFailsItsChecks) {
  session.touch.rect = {};
  std::vector<uint8_t> eleven = frame({});
  eleven[0] = 11;
  eleven.resize(1 + 6 * 11, 0);
  EXPECT_EQ(dispatch(eleven), Dispatched::EndTouch);
  EXPECT_EQ(session.touch.rect, (screen::DisplayRect{1920, 0, 3200, 800}));
}

TEST_F(TouchTest, ADetachedScreenMapsEveryCoordinateToZeroOrMinusOne) {
  detach_display(TABLET_NAME);
  ASSERT_EQ(dispatch(frame({{0, 0, 12345, 65535}})), Dispatched::Continue);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(injected(calls[0]), (std::vector<Contact>{{0, 0x10006, 0, -1}}));
}

TEST_F(TouchTest, QuarterTurnOneRotatesTheTouches) {
  ASSERT_EQ(dispatch({0xFF, 0x01}), Dispatched::Continue);
  ASSERT_EQ(dispatch(frame({{0, 0, 0, 0}})), Dispatched::Continue);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(injected(calls[0]), (std::vector<Contact>{{0, 0x10006, 3199, 0}}));
}

TEST_F(TouchTest, TwoRecordsWithOneIdGoAsTwoCallsInRecordOrder) {
  ASSERT_EQ(dispatch(frame({{4, 0, 0, 0}, {4, 0, 65535, 0}})), Dispatched::Continue);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(injected(calls[0]), (std::vector<Contact>{{4, 0x10006, 1920, 0}}));
  EXPECT_EQ(injected(calls[1]), (std::vector<Contact>{{4, 0x20006, 3199, 0}}));
}

TEST_F(TouchTest, UpsAndCancelsOfInactiveSlotsAreSkipped) {
  ASSERT_EQ(dispatch(frame({{1, 1, 0, 0}, {2, 2, 0, 0}})), Dispatched::Continue);
  EXPECT_TRUE(sim::touch_injections().empty());
  ASSERT_EQ(dispatch(frame({{1, 0, 0, 0}, {2, 1, 0, 0}, {1, 2, 65535, 0}})), Dispatched::Continue);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(injected(calls[0]), (std::vector<Contact>{{1, 0x10006, 1920, 0}}));
  EXPECT_EQ(injected(calls[1]), (std::vector<Contact>{{1, 0x20006, 3199, 0}}));
  EXPECT_EQ(injected(calls[2]), (std::vector<Contact>{{1, 0x48000, 3199, 0}}));
}

TEST_F(TouchTest, BadFramesEndTouchHandlingWithoutInjecting) {
  std::vector<uint8_t> eleven(1 + 6 * 11, 0);
  eleven[0] = 11;
  const std::vector<std::vector<uint8_t>> bad = {
      {},                                 // empty payload
      eleven,                             // too many records
      {0x01, 0, 0, 0, 0, 0},              // one record, five bytes
      {0x01, 0, 0, 0, 0, 0, 0, 0},        // one record, seven bytes
      frame({{0, 3, 0, 0}}),              // unknown kind
      frame({{10, 0, 0, 0}}),             // id 10
      {0xFC, 0, 0, 0, 0, 0, 0, 0},        // 8 bytes from 0xFC: count 252
      {0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 10 bytes
      {0xFE},                             // 1 byte from 0xFE: count 254
      {0xFE, 0x01, 0x02},                 // 3 bytes
      {0x0B},                             // count 11, no records
  };
  size_t logged = 0;
  for (const auto& payload : bad) {
    begin_touch_handling(session);
    EXPECT_EQ(dispatch(payload), Dispatched::EndTouch) << testing::PrintToString(payload);
    EXPECT_TRUE(sim::touch_injections().empty());
    EXPECT_EQ(log.count(BAD_FRAME), ++logged);
  }
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(pulls.empty());
}

TEST_F(TouchTest, ABadFrameLeavesTheTableAsInjectedForTheFinalCancel) {
  ASSERT_EQ(dispatch(frame({{0, 0, 0, 0}})), Dispatched::Continue);
  // A new contact and a move before the bad record: neither reached Windows.
  ASSERT_EQ(dispatch(frame({{5, 0, 65535, 65535}, {0, 0, 100, 100}, {10, 0, 0, 0}})),
            Dispatched::EndTouch);
  EXPECT_EQ(sim::touch_injections().size(), 1u);
  end_touch_handling(session);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(injected(calls[1]), (std::vector<Contact>{{0, 0x48000, 1920, 0}}));
  EXPECT_TRUE(calls[1].ok);
  for (const auto& slot : session.touch.contacts) EXPECT_EQ(slot.active, 0u);
}

TEST_F(TouchTest, EndingWithoutContactsMakesNoCall) {
  end_touch_handling(session);
  EXPECT_TRUE(sim::touch_injections().empty());
}

TEST_F(TouchTest, HeldContactsAreSentAgainAtTheirStoredPositions) {
  refresh_held_contacts(session);
  EXPECT_TRUE(sim::touch_injections().empty());
  ASSERT_EQ(dispatch(frame({{2, 0, 0, 0}, {7, 0, 65535, 65535}})), Dispatched::Continue);
  refresh_held_contacts(session);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(injected(calls[1]),
            (std::vector<Contact>{{2, 0x20006, 1920, 0}, {7, 0x20006, 3199, 799}}));
}

TEST_F(TouchTest, OnlyTheFirstFailedInjectionIsLoggedAndEveryFrameStartsAgainWithDowns) {
  sim::set_touch_injection_failure(5);
  ASSERT_EQ(dispatch(frame({{0, 0, 0, 0}})), Dispatched::Continue);
  ASSERT_EQ(dispatch(frame({{0, 0, 100, 100}})), Dispatched::Continue);
  // The refused calls cancelled the contact: nothing is held, so nothing is sent again or
  // cancelled.
  refresh_held_contacts(session);
  ASSERT_EQ(dispatch({0xFF, 0x00}), Dispatched::Continue);
  const auto calls = sim::touch_injections();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) EXPECT_EQ(injected(call)[0].flags, 0x10006u);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"dokunma iletilemedi: Access is denied. (0x80070005)"});
}

// Frames as Windows takes them: every call names every contact down, no call names a pointer
// twice, and a lift goes where the contact was last injected (the simulated desktop refuses
// any other call).
TEST_F(TouchTest, FramesGoAsCallsThatWindowsTakes) {
  using Calls = std::vector<std::vector<Contact>>;
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> frames;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"a lift after moving moves there first",
       {frame({{0, 0, 0, 0}}), frame({{0, 1, 65535, 65535}})},
       {{{0, 0x10006, 1920, 0}}, {{0, 0x20006, 3199, 799}}, {{0, 0x40000, 3199, 799}}}},
      {"a lift in place is one call",
       {frame({{0, 0, 0, 0}}), frame({{0, 1, 0, 0}})},
       {{{0, 0x10006, 1920, 0}}, {{0, 0x40000, 1920, 0}}}},
      {"a cancel after moving moves there first",
       {frame({{0, 0, 0, 0}}), frame({{0, 2, 65535, 0}})},
       {{{0, 0x10006, 1920, 0}}, {{0, 0x20006, 3199, 0}}, {{0, 0x48000, 3199, 0}}}},
      {"a frame naming some contacts holds the others",
       {frame({{0, 0, 0, 0}, {1, 0, 65535, 65535}}), frame({{1, 0, 32768, 65535}})},
       {{{0, 0x10006, 1920, 0}, {1, 0x10006, 3199, 799}},
        {{1, 0x20006, 2559, 799}, {0, 0x20006, 1920, 0}}}},
      {"a lift of one contact holds the other",
       {frame({{0, 0, 0, 0}, {1, 0, 65535, 65535}}), frame({{0, 1, 0, 0}})},
       {{{0, 0x10006, 1920, 0}, {1, 0x10006, 3199, 799}},
        {{0, 0x40000, 1920, 0}, {1, 0x20006, 3199, 799}}}},
      {"a down and an up of one id in one frame",
       {frame({{2, 0, 0, 0}, {2, 1, 0, 0}})},
       {{{2, 0x10006, 1920, 0}}, {{2, 0x40000, 1920, 0}}}},
      {"a tap that moves, beside a held contact",
       {frame({{5, 0, 0, 0}}), frame({{3, 0, 0, 0}, {3, 1, 65535, 0}})},
       {{{5, 0x10006, 1920, 0}},
        {{3, 0x10006, 1920, 0}, {5, 0x20006, 1920, 0}},
        {{3, 0x20006, 3199, 0}, {5, 0x20006, 1920, 0}},
        {{3, 0x40000, 3199, 0}, {5, 0x20006, 1920, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::clear_input_calls();
    begin_touch_handling(session);
    for (const auto& payload : c.frames) ASSERT_EQ(dispatch(payload), Dispatched::Continue);
    Calls calls;
    for (const auto& call : sim::touch_injections()) {
      EXPECT_TRUE(call.ok) << call.error;
      calls.push_back(injected(call));
    }
    EXPECT_EQ(calls, c.calls);
    // The desktop holds what the table holds.
    std::map<uint32_t, platform::Point> down;
    for (uint32_t id = 0; id < CONTACT_SLOTS; ++id) {
      const ContactSlot& slot = session.touch.contacts[id];
      if (slot.active & 1) down[id] = platform::Point{slot.x, slot.y};
    }
    EXPECT_EQ(sim::touch_contacts_down(), down);
  }
  EXPECT_TRUE(log.messages().empty());
}

// After a call that Windows refused (which cancelled every contact), the next frame starts
// its contacts again with downs; only the first failure is logged.
TEST_F(TouchTest, AfterARefusedCallTheNextFrameStartsWithDowns) {
  struct Case {
    const char* name;
    std::function<void()> refuse;  // makes the desktop refuse the next call
    std::function<void()> restore;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"a failing call", [] { sim::set_touch_injection_failure(5); },
       [] { sim::set_touch_injection_failure(std::nullopt); },
       "dokunma iletilemedi: Access is denied. (0x80070005)"},
      {"a frame more than 100 ms after the last",
       [] {
         sim::use_virtual_clock(true);
         sim::advance_clock(std::chrono::milliseconds(101));
       },
       [] {},
       "dokunma iletilemedi: This operation returned because the timeout period expired. "
       "(0x800705B4)"},
  };
  const auto both_move = [](uint16_t a) { return frame({{0, 0, a, 0}, {1, 0, a, 65535}}); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::clear_input_calls();
    const size_t logged_before = log.messages().size();
    begin_touch_handling(session);
    ASSERT_EQ(dispatch(both_move(0)), Dispatched::Continue);
    c.refuse();
    ASSERT_EQ(dispatch(both_move(100)), Dispatched::Continue);
    c.restore();
    ASSERT_EQ(dispatch(both_move(200)), Dispatched::Continue);
    ASSERT_EQ(dispatch(both_move(300)), Dispatched::Continue);
    // A second refusal is not logged again.
    c.refuse();
    ASSERT_EQ(dispatch(both_move(400)), Dispatched::Continue);
    c.restore();
    sim::use_virtual_clock(false);
    std::vector<std::pair<bool, uint32_t>> calls;  // taken, flags of contact 0
    for (const auto& call : sim::touch_injections()) {
      calls.emplace_back(call.ok, injected(call)[0].flags);
      EXPECT_EQ(injected(call)[1].flags, injected(call)[0].flags);
    }
    EXPECT_EQ(calls, (std::vector<std::pair<bool, uint32_t>>{{true, 0x10006},
                                                             {false, 0x20006},
                                                             {true, 0x10006},
                                                             {true, 0x20006},
                                                             {false, 0x20006}}));
    EXPECT_EQ(log.messages().size(), logged_before + 1);
    EXPECT_EQ(log.count(c.logged), 1u);
    EXPECT_TRUE(sim::touch_contacts_down().empty());
    for (const auto& slot : session.touch.contacts) EXPECT_EQ(slot.active, 0u);
  }
}

TEST_F(TouchTest, EndOfTouchHandlingDropsAFailureUnlogged) {
  ASSERT_EQ(dispatch(frame({{0, 0, 0, 0}})), Dispatched::Continue);
  sim::set_touch_injection_failure(5);
  end_touch_handling(session);
  EXPECT_EQ(sim::touch_injections().size(), 2u);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(TouchTest, KeyboardRecordsNeverEndTouchHandling) {
  EXPECT_EQ(dispatch({0xFD}), Dispatched::Continue);
  EXPECT_EQ(dispatch({0xFD, 0x00, 'h', 'i'}), Dispatched::Continue);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"bozuk klavye kaydı"});
  ASSERT_EQ(sim::send_inputs().size(), 1u);
  EXPECT_EQ(sim::send_inputs()[0].inputs.size(), 4u);
}

TEST_F(TouchTest, CommandsAndWindowPullsGoToWorkersWithTheDeviceName) {
  EXPECT_EQ(dispatch({0xFE, 0x05}), Dispatched::Continue);
  EXPECT_EQ(dispatch({0xFE, 0x00}), Dispatched::Continue);
  EXPECT_EQ(dispatch({0xFC, 0, 0, 0, 1, 0, 0, 0, 0x20}), Dispatched::Continue);
  EXPECT_EQ(commands, (std::vector<std::string>{std::string(TABLET_NAME) + " 5",
                                                std::string(TABLET_NAME) + " 0"}));
  EXPECT_EQ(pulls, (std::vector<std::string>{std::string(TABLET_NAME) + " 4294967328"}));
  EXPECT_TRUE(sim::touch_injections().empty());
}

// A child that runs until it is killed, in the encoder slot.
void put_running_process(EncoderSlot& slot) {
  auto started = platform::start_process({"sleep", {"60"}}, nullptr);
  ASSERT_OK(started);
  slot.process.emplace(std::move(started->process));
}

TEST_F(TouchTest, OrientationCancelsStoresAndKillsTheEncoderAlsoForTheSameValue) {
  for (const uint8_t turns : {uint8_t{0}, uint8_t{3}, uint8_t{3}}) {
    sim::clear_input_calls();
    put_running_process(*session.slot);
    ASSERT_EQ(dispatch(frame({{6, 0, 0, 0}})), Dispatched::Continue);
    ASSERT_EQ(dispatch({0xFF, turns}), Dispatched::Continue);
    EXPECT_EQ(session.rotation->load(), turns);
    EXPECT_EQ(session.touch.quarter_turns, turns);
    const auto calls = sim::touch_injections();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(
        injected(calls[1]),
        (std::vector<Contact>{{6, 0x48000, injected(calls[0])[0].x, injected(calls[0])[0].y}}));
    // The kill leaves the process in the slot, for the stream loop to wait for, and marks it
    // as the turn's.
    ASSERT_TRUE(session.slot->process.has_value());
    EXPECT_EQ(session.slot->process->wait(), 128u + 9u);
    EXPECT_TRUE(std::exchange(session.slot->killed_for_turn, false));
    session.slot->process.reset();
  }
}

TEST_F(TouchTest, OrientationWithAnEmptySlotStillStoresTheRotation) {
  EXPECT_EQ(dispatch({0xFF, 0x02}), Dispatched::Continue);
  EXPECT_EQ(session.rotation->load(), 2);
  EXPECT_TRUE(sim::touch_injections().empty());
}

TEST_F(TouchTest, ABadOrientationEndsTouchHandlingAndLeavesTheRotation) {
  for (const auto& payload : std::vector<std::vector<uint8_t>>{{0xFF, 0x04}, {0xFF}}) {
    session.rotation->store(1);
    ASSERT_EQ(dispatch(frame({{0, 0, 0, 0}})), Dispatched::Continue);
    EXPECT_EQ(dispatch(payload), Dispatched::EndTouch);
    EXPECT_EQ(session.rotation->load(), 1);
    EXPECT_EQ(sim::touch_injections().size(), 1u);
    end_touch_handling(session);
    sim::clear_input_calls();
  }
  EXPECT_EQ(log.count("bozuk yön mesajı, dokunma kapatıldı"), 2u);
}

}  // namespace
}  // namespace ovelt

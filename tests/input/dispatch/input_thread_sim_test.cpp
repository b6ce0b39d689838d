// The input thread and the link reader as threads, fed over a loopback connection.
#include <gtest/gtest.h>

#include <cerrno>

#include "input/input_fixture.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "support/result_assertions.h"
#include "texts/texts.h"

namespace ovelt {
namespace {

using namespace std::chrono_literals;
using namespace ovelt::input;
using testkit::append_be64;
using testkit::eventually;
using testkit::InputThreadRun;
using testkit::ON_TABLET;
using testkit::TABLET_NAME;
using testkit::titled;
using testkit::window_list_message;

const std::vector<uint8_t> DOWN = {1, 3, 0, 0x00, 0x00, 0x00, 0x00};  // contact 3 at the corner
const std::vector<uint8_t> MOVE = {1, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // to the other corner

class InputThreadTest : public testkit::InputTest {
 protected:
  static std::vector<uint32_t> flags_of_calls() {
    std::vector<uint32_t> flags;
    for (const auto& call : sim::touch_injections()) {
      flags.push_back(call.contacts.empty() ? 0 : call.contacts[0].pointer_info.pointer_flags);
    }
    return flags;
  }
};

TEST_F(InputThreadTest, TouchInjectionIsInitialisedForTenContacts) {
  InputThreadRun run(TABLET_NAME);
  run.send({0x00});
  run.close_and_wait();
  const auto init = sim::touch_initializations();
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].max_count, 10u);
  EXPECT_EQ(init[0].feedback_mode, platform::WIN_TOUCH_FEEDBACK_DEFAULT);
  EXPECT_TRUE(sim::touch_injections().empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(InputThreadTest, HeldContactsAreSentAgainEvery50Milliseconds) {
  InputThreadRun run(TABLET_NAME);
  run.send(DOWN);
  run.send(MOVE);
  ASSERT_TRUE(sim::wait_for_touch_injections(5, 20s));
  run.close_and_wait();
  const auto calls = sim::touch_injections();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0].contacts[0].pointer_info.pointer_flags, 0x10006u);
  for (size_t i = 1; i + 1 < calls.size(); ++i) {
    ASSERT_EQ(calls[i].contacts.size(), 1u);
    const auto& info = calls[i].contacts[0].pointer_info;
    EXPECT_EQ(info.pointer_flags, 0x20006u);
    EXPECT_EQ(info.pointer_id, 3u);
    EXPECT_EQ(info.pixel_location, (platform::Point{3199, 799}));
    // Refreshes come 50 ms after the last injection.
    if (i >= 2) {
      EXPECT_GE(calls[i].time - calls[i - 1].time, 50ms);
    }
  }
  // The end of the stream cancels the held contact.
  EXPECT_EQ(calls.back().contacts[0].pointer_info.pointer_flags, 0x48000u);
  EXPECT_TRUE(log.messages().empty());
}

// Virtual time, which the simulated desktop's 100 ms frame expiry counts, moves only as the
// test moves it.
class VirtualTimeInputThreadTest : public InputThreadTest {
 protected:
  void SetUp() override {
    InputThreadTest::SetUp();
    sim::use_virtual_clock(true);
  }
  void TearDown() override { sim::use_virtual_clock(false); }
};

TEST_F(VirtualTimeInputThreadTest, HeldContactsAreSentAgainUnderAStreamOfKeyRecords) {
  InputThreadRun run(TABLET_NAME);
  run.send(DOWN);
  ASSERT_TRUE(sim::wait_for_touch_injections(1, 20s));
  // A key record every 30 ms of virtual time for 600 ms, in lock step with the thread and with
  // no pause in the stream. A refresh that is due after a record comes before the next record,
  // so at most 90 ms apart, within the 100 ms that Windows allows.
  for (size_t i = 1; i <= 20; ++i) {
    sim::advance_clock(30ms);
    run.send({0xFD, 0x00, 'k'});
    ASSERT_TRUE(sim::wait_for_send_inputs(i, 20s));
  }
  const size_t with_move = sim::touch_injection_count() + 1;
  run.send(MOVE);
  ASSERT_TRUE(sim::wait_for_touch_injections(with_move, 20s));
  run.close_and_wait();
  const auto calls = sim::touch_injections();
  size_t refreshes = 0;
  for (const auto& call : calls) {
    EXPECT_TRUE(call.ok) << call.error;
    const auto& info = call.contacts[0].pointer_info;
    if (info.pointer_flags == 0x20006 && info.pixel_location == platform::Point{1920, 0}) {
      ++refreshes;
    }
  }
  // At least every third step of 30 ms.
  EXPECT_GE(refreshes, 6u);
  EXPECT_EQ(calls.back().contacts[0].pointer_info.pointer_flags, 0x48000u);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(InputThreadTest, QueuedPayloadsAreAllDispatchedBeforeTheThreadEnds) {
  InputThreadRun run(TABLET_NAME);
  for (int i = 0; i < 50; ++i) run.send({0xFD, 0x00, static_cast<uint8_t>('a' + i % 26)});
  run.close_and_wait();
  EXPECT_EQ(sim::send_inputs().size(), 50u);
}

TEST_F(InputThreadTest, AnEmptyPayloadEndsTouchHandlingBeforeWhatFollows) {
  InputThreadRun run(TABLET_NAME);
  run.send(DOWN);
  run.send({});
  run.send({0xFD, 0x00, 'x'});
  run.send({0xFE, 0x04});
  run.wait();  // ends by itself
  EXPECT_EQ(flags_of_calls(), (std::vector<uint32_t>{0x10006, 0x48000}));
  EXPECT_TRUE(sim::send_inputs().empty());
  EXPECT_EQ(log.messages(), std::vector<std::string>{"bozuk dokunma karesi, dokunma kapatıldı"});
}

TEST_F(InputThreadTest, OrientationKillsTheEncoderAndCancelsAlsoForTheSameValue) {
  InputThreadRun run(TABLET_NAME);
  auto started = platform::start_process({"sleep", {"60"}}, nullptr);
  ASSERT_OK(started);
  {
    std::lock_guard lock(run.slot->lock);
    run.slot->process.emplace(std::move(started->process));
  }
  run.send(DOWN);
  run.send({0xFF, 0x00});
  ASSERT_TRUE(sim::wait_for_touch_injections(2, 20s));
  {
    std::lock_guard lock(run.slot->lock);
    ASSERT_TRUE(run.slot->process.has_value());
    EXPECT_EQ(run.slot->process->wait(), 137u);
  }
  EXPECT_EQ(run.rotation->load(), 0);
  run.send({0xFF, 0x02});
  ASSERT_TRUE(eventually([&] { return run.rotation->load() == 2; }));
  run.close_and_wait();
  EXPECT_EQ(flags_of_calls(), (std::vector<uint32_t>{0x10006, 0x48000}));
}

TEST_F(InputThreadTest, AnyNumberOfFailedInjectionsGivesOneLine) {
  sim::set_touch_injection_failure(5);
  InputThreadRun run(TABLET_NAME);
  run.send(DOWN);
  run.send(MOVE);
  run.send({0xFF, 0x01});
  run.send(DOWN);
  // Each refused call cancelled the contact, so every frame is a down again and nothing is
  // held to be sent again or cancelled.
  ASSERT_TRUE(sim::wait_for_touch_injections(3, 20s));
  run.close_and_wait();
  EXPECT_EQ(flags_of_calls(), (std::vector<uint32_t>{0x10006, 0x10006, 0x10006}));
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"dokunma iletilemedi: Access is denied. (0x80070005)"});
}

TEST_F(InputThreadTest, WithoutTouchInjectionNothingIsActedOnAndTheReaderEnds) {
  sim::set_touch_initialization_failure(127);
  InputThreadRun run(TABLET_NAME);
  run.wait();  // the input thread ends at once
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"dokunmatik girdi açılamadı: The specified procedure could "
                                     "not be found. (0x8007007F)"});
  // The link reader ends at its first record and closes its end of the connection (with
  // nothing unread, so the tablet sees the end of the stream).
  run.send({0xFD, 0x00, 'x'});
  ASSERT_OK(run.tablet.set_read_timeout(20s));
  std::array<uint8_t, 16> buffer{};
  auto got = run.tablet.receive(buffer);
  ASSERT_OK(got);
  EXPECT_EQ(*got, 0u);
  EXPECT_TRUE(sim::send_inputs().empty());
  EXPECT_TRUE(sim::touch_injections().empty());
}

TEST_F(InputThreadTest, ARecordThatFailsEndsTheReaderAfterTheQueuedPayloads) {
  InputThreadRun run(TABLET_NAME);
  run.send({0xFD, 0x00, 'o', 'k'});
  run.send(DOWN);
  auto wrong = link::RecordCipher::create(testkit::test_record_key(0x11));
  ASSERT_OK(wrong);
  wrong->counter = run.tablet_cipher->counter;
  ASSERT_OK(link::write_record(*wrong, run.tablet, std::vector<uint8_t>{0xFD, 0x00, 'n', 'o'}));
  run.wait();
  EXPECT_EQ(log.messages(), std::vector<std::string>{
                                "dokunma kanalı kapandı: " +
                                std::string(base::text(base::TextId::RecordFailedVerification))});
  ASSERT_EQ(sim::send_inputs().size(), 1u);
  EXPECT_EQ(sim::send_inputs()[0].inputs.size(), 4u);
  EXPECT_EQ(flags_of_calls(), (std::vector<uint32_t>{0x10006, 0x48000}));
}

TEST_F(InputThreadTest, ALinkReaderThatCannotStartEndsTheInputSideSilently) {
  sim::fail_calls(sim::THREAD_START_CALL, EAGAIN);
  InputThreadRun run(TABLET_NAME);
  run.wait();
  EXPECT_TRUE(sim::touch_initializations().empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(InputThreadTest, AWorkerThatCannotStartDropsItsMessage) {
  InputThreadRun run(TABLET_NAME);
  ASSERT_TRUE(eventually([] { return !sim::touch_initializations().empty(); }));
  sim::fail_calls(sim::THREAD_START_CALL, EAGAIN);
  run.send({0xFE, 0x02});
  run.send({0xFE, 0x04});
  ASSERT_TRUE(sim::wait_for_send_inputs(1, 20s));
  run.close_and_wait();
  EXPECT_EQ(sim::send_inputs()[0].inputs[0].ki.vk, 0xAF);
  ASSERT_TRUE(eventually([&] { return log.messages().size() == 1; }));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"yardımcı iş parçacığı başlatılamadı: " +
                                                     platform::os_error(EAGAIN).text});
}

TEST_F(InputThreadTest, CommandsAnswerThroughTheQueue) {
  const platform::WindowHandle notes = sim::add_desktop_window(titled(u"Notes", ON_TABLET));
  InputThreadRun run(TABLET_NAME);
  run.send({0xFE, 0x01});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(run.queue->lock);
    return !run.queue->messages.empty();
  }));
  std::lock_guard lock(run.queue->lock);
  EXPECT_EQ(run.queue->messages,
            std::vector<std::vector<uint8_t>>{window_list_message({{notes, 1, "Notes"}})});
}

TEST_F(InputThreadTest, WindowPullsRunOnWorkers) {
  const platform::WindowHandle editor =
      sim::add_desktop_window(titled(u"Editor", {100, 50, 1100, 650}));
  InputThreadRun run(TABLET_NAME);
  std::vector<uint8_t> pull = {0xFC};
  append_be64(pull, editor);
  run.send(pull);
  ASSERT_TRUE(eventually([&] { return sim::desktop_window(editor)->rect.left == 1950; }));
  run.close_and_wait();
}

}  // namespace
}  // namespace ovelt

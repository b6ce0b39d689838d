// The tablet's scripted messages over a real link on loopback, applied on the simulated
// desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "dispatch/worker_pool.h"
#include "input/input_fixture.h"
#include "support/result_assertions.h"
#include "util/hex.h"

namespace ovelt {
namespace {

using namespace std::chrono_literals;
using input::MAX_QUEUED_REPLIES;
using input::MAX_RUNNING_WORKERS;
using testkit::LinkedInput;
using testkit::ON_TABLET;
using testkit::ScriptedTablet;
using testkit::TABLET_NAME;
using testkit::titled;
using testkit::window_list_message;

emulator::ScriptStep step(std::vector<uint8_t> payload) {
  return emulator::ScriptStep{std::chrono::milliseconds(0), std::move(payload)};
}

class TabletLinkTest : public testkit::InputTest {};

TEST_F(TabletLinkTest, ScriptedMessagesReachTheInjectionAndKeyCallsInOrder) {
  ScriptedTablet tablet({
      step({1, 0, 0, 0x00, 0x00, 0x00, 0x00}),  // contact 0 down at the corner
      step({0xFD, 0x00, 'h', 'i'}), step({1, 0, 0, 0x80, 0x00, 0x80, 0x00}),  // moves to the middle
      step({0xFD, 0x01, 0x43, 0x01}),                                         // Ctrl+C
      step({2, 0, 1, 0x80, 0x00, 0x80, 0x00, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}),  // up, and 1 down
      step({0xFF, 0x00}),                                                     // cancels contact 1
  });
  auto connection = tablet.connect();
  ASSERT_OK(connection);
  LinkedInput input(std::move(*connection), TABLET_NAME);
  ASSERT_TRUE(tablet.wait_events("sent ", 6));
  ASSERT_TRUE(sim::wait_for_touch_injections(4, 20s));
  ASSERT_TRUE(sim::wait_for_send_inputs(2, 20s));
  input.end();

  // Every call in the order made, by its time on the platform clock.
  struct Call {
    platform::Instant time;
    std::string what;
    size_t listed = 0;  // calls of one time keep the order in which they are listed
  };
  std::vector<Call> calls;
  for (const auto& c : sim::touch_injections()) {
    std::string what = "touch";
    for (const auto& info : c.contacts) {
      what += " " + std::to_string(info.pointer_info.pointer_id) + ":" +
              base::hex_string(std::vector<uint8_t>{
                  static_cast<uint8_t>(info.pointer_info.pointer_flags >> 16),
                  static_cast<uint8_t>(info.pointer_info.pointer_flags >> 8)}) +
              "@" + std::to_string(info.pointer_info.pixel_location.x) + "," +
              std::to_string(info.pointer_info.pixel_location.y);
    }
    calls.push_back({c.time, what});
  }
  for (const auto& c : sim::send_inputs()) {
    calls.push_back({c.time, "keys " + std::to_string(c.inputs.size())});
  }
  // By time, in the order listed within one time: std::stable_sort's temporary buffer of this
  // standard library is a deprecated call that clang refuses.
  for (size_t i = 0; i < calls.size(); ++i) calls[i].listed = i;
  std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
    return a.time != b.time ? a.time < b.time : a.listed < b.listed;
  });
  std::vector<std::string> order;
  for (const auto& c : calls) {
    // Held contacts sent again while the link was slow are not part of the script.
    if (!order.empty() && order.back() == c.what && c.what.starts_with("touch 0:0200")) continue;
    order.push_back(c.what);
  }
  EXPECT_EQ(order, (std::vector<std::string>{
                       "touch 0:0100@1920,0",
                       "keys 4",
                       "touch 0:0200@2559,399",
                       "keys 4",
                       "touch 0:0400@2559,399 1:0100@3199,799",
                       "touch 1:0480@3199,799",
                   }));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(TabletLinkTest, TheWindowListAndTheScaleReplyReachTheTablet) {
  const platform::WindowHandle notes = sim::add_desktop_window(titled(u"Notes", ON_TABLET));
  testkit::update_display(TABLET_NAME, [](sim::SimDisplay& d) {
    d.scale_min = -2;
    d.scale_current = 0;
    d.scale_max = 4;
  });
  ScriptedTablet tablet({step({0xFE, 0x01}), step({0xFE, 0x09})});
  auto connection = tablet.connect();
  ASSERT_OK(connection);
  LinkedInput input(std::move(*connection), TABLET_NAME);
  ASSERT_TRUE(testkit::eventually([&] {
    std::lock_guard lock(input.queue->lock);
    return input.queue->messages.size() == 2;
  }));
  input.drain_queue();
  ASSERT_TRUE(tablet.wait_events("record ", 2));
  const auto expected = window_list_message({{notes, 1, "Notes"}});
  // The two workers answer in the order they finish.
  auto records = tablet.events_with("record ");
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records,
            (std::vector<std::string>{"record fb23", "record " + base::hex_string(expected)}));
}

TEST_F(TabletLinkTest, WithoutTouchInjectionTheVideoGoesOn) {
  sim::set_touch_initialization_failure(127);
  ScriptedTablet tablet({step({0xFD, 0x00, 'x'}), step({1, 0, 0, 0, 0, 0, 0})});
  auto connection = tablet.connect();
  ASSERT_OK(connection);
  LinkedInput input(std::move(*connection), TABLET_NAME);
  input.wait();
  ASSERT_TRUE(tablet.wait_events("sent ", 2));
  const std::vector<uint8_t> frame = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88};
  ASSERT_OK(link::write_record(input.send, input.socket, frame));
  ASSERT_TRUE(tablet.wait_video(1));
  EXPECT_TRUE(sim::touch_injections().empty());
  EXPECT_TRUE(sim::send_inputs().empty());
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"dokunmatik girdi açılamadı: The specified procedure could "
                                     "not be found. (0x8007007F)"});
}

// Live threads of this process.
size_t thread_count() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator{}));
}

// A tablet that floods window-list requests and bad records while the replies cannot be sent
// (the stream loop holds the queue): a few worker threads, a bounded reply queue and a few log
// lines, and the video goes on meanwhile.
TEST_F(TabletLinkTest, AFloodOfRequestsAndBadRecordsStaysBounded) {
  (void)sim::add_desktop_window(titled(u"Notes", ON_TABLET));
  constexpr size_t REQUESTS = 2000;
  constexpr size_t BAD_RECORDS = 1000;
  std::vector<emulator::ScriptStep> script;
  for (size_t i = 0; i < REQUESTS; ++i) {
    script.push_back(step({0xFE, 0x01}));
    if (i < BAD_RECORDS) script.push_back(step({0xFD, 0x02}));
  }
  script.push_back(step({0xFD, 0x00, 'z'}));  // the last payload, to see when all were handled
  ScriptedTablet tablet(std::move(script));
  auto connection = tablet.connect();
  ASSERT_OK(connection);
  // The tablet's script writer has started (it is a thread of this process too).
  ASSERT_TRUE(tablet.wait_events("sent ", 1));
  const size_t threads_before = thread_count();
  {
    // The stream loop holds the queue (writing replies to a slow tablet) all through the flood.
    std::unique_lock<std::mutex> held;
    LinkedInput input(std::move(*connection), TABLET_NAME,
                      [&](LinkedInput& linked) { held = std::unique_lock(linked.queue->lock); });
    ASSERT_TRUE(sim::wait_for_send_inputs(1, 20s));
    // The input thread, the link reader and the four workers waiting for the queue.
    EXPECT_LE(thread_count(), threads_before + 2 + MAX_RUNNING_WORKERS);
    const std::vector<uint8_t> frame = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88};
    for (int i = 0; i < 10; ++i) ASSERT_OK(link::write_record(input.send, input.socket, frame));
    ASSERT_TRUE(tablet.wait_video(10));
    EXPECT_TRUE(input.queue->messages.empty());
    held.unlock();
    // The running and the waiting requests answer; the queue stops at its bound.
    ASSERT_TRUE(testkit::eventually([&] {
      return log.count("tablete giden yanıt kuyruğu dolu, fazlası bırakıldı") == 1;
    })) << log.text();
    {
      std::lock_guard lock(input.queue->lock);
      EXPECT_EQ(input.queue->messages.size(), MAX_QUEUED_REPLIES);
    }
    input.drain_queue();
    ASSERT_TRUE(tablet.wait_events("record ", MAX_QUEUED_REPLIES));
  }
  // The limiter's count comes once the stream's workers are done with it.
  ASSERT_TRUE(testkit::eventually([&] { return log.messages().size() == 8; })) << log.text();
  const std::vector<std::string> expected = {
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "bozuk klavye kaydı",
      "aynı anda çok fazla tablet isteği, fazlası bırakıldı",
      "tablete giden yanıt kuyruğu dolu, fazlası bırakıldı",
      "bu akışta 995 satır daha yazılmadı: \"bozuk klavye kaydı\"",
  };
  EXPECT_EQ(log.messages(), expected);
}

}  // namespace
}  // namespace ovelt

// The tablet input tests' fixture. In the Linux build, a simulated desktop: the primary screen
// (1920x1080 at the origin, its work area 40 pixels short for a taskbar) and the attached
// virtual screen (1280x800 at 1920, 0), no windows, no recorded input, no failures, and a log
// of the test's own. In both builds, an input thread of the test's own: fed over a loopback
// connection with the record ciphers of both directions made from one known key, or on the
// linked connection of a tablet in the test's process (the emulator's tablet side on
// 127.0.0.1) that knows a PC of the test, plays a script of messages once linked, and reports
// what it receives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/input_thread.h"
#include "pair/records.h"
#include "pair/secure_link.h"
#include "support/loopback.h"
#include "support/peer_log.h"
#include "support/result_assertions.h"
#include "support/test_log.h"
#include "tablet_peer.h"

#ifndef _WIN32
#include "sim/sim.h"
#include "sim/sim_faults.h"
#include "sim/sim_injection.h"
#include "sim/sim_windows.h"
#include "support/sim_desktops.h"
#endif

namespace ovelt::testkit {

#ifndef _WIN32
// A window of the simulated desktop with this title, on the primary screen unless placed.
inline sim::SimWindow titled(std::u16string title, platform::Rect rect = {100, 100, 900, 700}) {
  sim::SimWindow w;
  w.title = std::move(title);
  w.rect = rect;
  return w;
}

// A rectangle on the tablet's screen.
inline constexpr platform::Rect ON_TABLET{2000, 100, 2600, 500};

// A window handle as the tablet's messages carry it: eight bytes, most significant first.
inline void append_be64(std::vector<uint8_t>& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// An entry of the window list message, and the message of these entries.
struct ListedWindow {
  platform::WindowHandle handle;
  uint8_t on_tablet;
  std::string title;
};
inline std::vector<uint8_t> window_list_message(const std::vector<ListedWindow>& entries) {
  std::vector<uint8_t> out = {0xFE, static_cast<uint8_t>(entries.size())};
  for (const auto& e : entries) {
    append_be64(out, e.handle);
    out.push_back(e.on_tablet);
    out.push_back(static_cast<uint8_t>(e.title.size()));
    out.insert(out.end(), e.title.begin(), e.title.end());
  }
  return out;
}

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::set_desktop(desktop_with_tablet_screen());
    sim::clear_desktop_windows();
    sim::set_work_area_insets(PRIMARY_NAME, {0, 0, 0, 40});
    sim::clear_input_calls();
    sim::set_touch_initialization_failure(std::nullopt);
    sim::set_touch_injection_failure(std::nullopt);
    sim::set_send_input_limit(std::nullopt);
    sim::fail_calls(sim::THREAD_START_CALL, 0, 0);
  }

  // Moves or resizes a display of the simulated desktop.
  static void place_display(const std::string& name, int32_t x, int32_t y, uint32_t width,
                            uint32_t height) {
    update_display(name, [&](sim::SimDisplay& d) {
      d.x = x;
      d.y = y;
      d.width = width;
      d.height = height;
    });
  }

  static void detach_display(const std::string& name) {
    update_display(name, [](sim::SimDisplay& d) { d.attached = false; });
  }

  TestLog log;
};
#endif

// Waits (real time, at most 20 s) until the condition holds; whether it did.
inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The known key of both directions' record ciphers.
inline link::Key32 test_record_key(uint8_t fill = 0x5A) {
  link::Key32 key{};
  key.fill(fill);
  return key;
}

// An input thread of the test's own and the state that the stream loop shares with it.
class InputThreadHost {
 public:
  InputThreadHost(const InputThreadHost&) = delete;
  InputThreadHost& operator=(const InputThreadHost&) = delete;

  // Waits for the input thread to return by itself.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<input::RequestedRotation> rotation =
      std::make_shared<input::RequestedRotation>(0);
  std::shared_ptr<input::EncoderSlot> slot = std::make_shared<input::EncoderSlot>();
  std::shared_ptr<input::OutgoingQueue> queue = std::make_shared<input::OutgoingQueue>();

 protected:
  InputThreadHost() = default;
  ~InputThreadHost() { wait(); }

  void start(link::RecordCipher receive, platform::TcpSocket socket, std::string device_name) {
    input::InputThreadContext context{std::move(receive), rotation, slot,
                                      std::move(socket),  queue,    std::move(device_name)};
    thread_ = std::thread(
        [context = std::move(context)]() mutable { input::run_input_thread(std::move(context)); });
  }

 private:
  std::thread thread_;
};

// An input thread fed over a loopback pair with the record ciphers of test_record_key.
class InputThreadRun : public InputThreadHost {
 public:
  explicit InputThreadRun(std::string device_name) {
    auto pair = loopback_pair();
    tablet = std::move(pair.client);
    auto send = link::RecordCipher::create(test_record_key());
    auto receive = link::RecordCipher::create(test_record_key());
    EXPECT_TRUE(send && receive);
    tablet_cipher = std::make_unique<link::RecordCipher>(std::move(*send));
    start(std::move(*receive), std::move(pair.server), std::move(device_name));
  }
  ~InputThreadRun() {
    tablet.close();
    wait();
  }

  // One record from the tablet.
  void send(const std::vector<uint8_t>& payload) {
    auto written = link::write_record(*tablet_cipher, tablet, payload);
    EXPECT_OK(written);
  }

  // The tablet ends the connection; the input thread then ends after what it has queued.
  void close_and_wait() {
    (void)tablet.shutdown_both();
    tablet.close();
    wait();
  }

  platform::TcpSocket tablet;
  std::unique_ptr<link::RecordCipher> tablet_cipher;
};

// A tablet in the test's own process (the emulator's tablet side on 127.0.0.1) that knows a
// PC of the test, plays a script of messages once linked, and reports what it receives.
class ScriptedTablet {
 public:
  explicit ScriptedTablet(std::vector<emulator::ScriptStep> script) {
    known_.add(link::encode_public_key(pc_secret_), "PC");
    emulator::PeerOptions options;
    options.identity = tablet_secret_;
    options.script = std::move(script);
    auto started =
        emulator::TabletServer::start({loopback_ip(), 0}, std::move(options), known_, log_.sinks());
    EXPECT_TRUE(started.has_value());
    if (started) server_ = std::move(*started);
  }

  // The PC's link handshake with this tablet.
  Result<link::LinkConnection> connect() const {
    link::TabletInfo info;
    info.id = link::tablet_id(link::encode_public_key(tablet_secret_));
    info.ip = loopback_ip();
    info.port = server_ ? server_->port() : 0;
    return link::open_secure_link(info, pc_secret_, link::encode_public_key(tablet_secret_));
  }

  // Waits (at most 20 s) until this many events start with the prefix.
  bool wait_events(std::string_view prefix, size_t count) { return log_.wait_event(prefix, count); }
  std::vector<std::string> events_with(std::string_view prefix) const {
    return log_.events_with(prefix);
  }
  // Waits (at most 20 s) until this many access units came.
  bool wait_video(size_t count) { return log_.wait_frames(count); }

 private:
  link::PrivateScalar pc_secret_ = link::random_scalar();
  link::PrivateScalar tablet_secret_ = link::random_scalar();
  emulator::KnownPcs known_;
  PeerLog log_;
  std::unique_ptr<emulator::TabletServer> server_;
};

// The input side of a linked connection, started as the stream loop starts it: the receiving
// cipher and a duplicate of the socket go to an input thread; the test keeps the socket and
// the sending cipher, as the stream loop does.
class LinkedInput : public InputThreadHost {
 public:
  // `before_start` runs on the caller's thread before the input thread starts (to take the
  // queue's lock as the stream loop may hold it, for example).
  explicit LinkedInput(link::LinkConnection connection, std::string device_name,
                       const std::function<void(LinkedInput&)>& before_start = {})
      : socket(std::move(connection.socket)), send(std::move(connection.link.send)) {
    if (before_start) before_start(*this);
    auto duplicate = socket.duplicate();
    EXPECT_TRUE(duplicate.has_value());
    start(std::move(connection.link.receive),
          duplicate ? std::move(*duplicate) : platform::TcpSocket{}, std::move(device_name));
  }
  ~LinkedInput() { end(); }

  // Sends everything queued for the tablet, one record each, as the stream loop does.
  void drain_queue() {
    std::lock_guard lock(queue->lock);
    for (const auto& message : queue->messages) {
      EXPECT_OK(link::write_record(send, socket, message));
    }
    queue->messages.clear();
  }

  // Shuts the connection down, which ends the link reader and then the input thread.
  void end() {
    (void)socket.shutdown_both();
    wait();
  }

  platform::TcpSocket socket;
  link::RecordCipher send;
};

}  // namespace ovelt::testkit

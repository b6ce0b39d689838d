// A tablet in the test's own process (the emulator's tablet side on 127.0.0.1) that knows a
// PC of the test, plays a script of messages once linked, and reports what it receives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dispatch/input_thread.h"
#include "pair/secure_link.h"
#include "support/loopback.h"
#include "support/peer_log.h"
#include "support/result_assertions.h"
#include "tablet_peer.h"

namespace ovelt::testing {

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
class LinkedInput {
 public:
  explicit LinkedInput(link::LinkConnection connection, std::string device_name)
      : socket(std::move(connection.socket)), send(std::move(connection.link.send)) {
    auto duplicate = socket.duplicate();
    EXPECT_TRUE(duplicate.has_value());
    input::InputThreadContext context{std::move(connection.link.receive),
                                      rotation,
                                      slot,
                                      duplicate ? std::move(*duplicate) : platform::TcpSocket{},
                                      queue,
                                      std::move(device_name)};
    thread_ = std::thread(
        [context = std::move(context)]() mutable { input::run_input_thread(std::move(context)); });
  }
  LinkedInput(const LinkedInput&) = delete;
  LinkedInput& operator=(const LinkedInput&) = delete;
  ~LinkedInput() { end(); }

  // Sends everything queued for the tablet, one record each, as the stream loop does.
  void drain_queue() {
    std::lock_guard lock(queue->lock);
    for (const auto& message : queue->messages) {
      EXPECT_OK(link::write_record(send, socket, message));
    }
    queue->messages.clear();
  }

  // Waits for the input thread to end by itself.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  // Shuts the connection down, which ends the link reader and then the input thread.
  void end() {
    (void)socket.shutdown_both();
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<input::RequestedRotation> rotation =
      std::make_shared<input::RequestedRotation>(0);
  std::shared_ptr<input::EncoderSlot> slot = std::make_shared<input::EncoderSlot>();
  std::shared_ptr<input::OutgoingQueue> queue = std::make_shared<input::OutgoingQueue>();
  platform::TcpSocket socket;
  link::RecordCipher send;

 private:
  std::thread thread_;
};

}  // namespace ovelt::testing

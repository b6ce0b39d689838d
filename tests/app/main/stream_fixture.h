// One stream over a loopback connection: the PC's end runs run_stream on a thread of its own
// (as the connection thread does), the tablet's end opens the records, and a stand-in input
// side shares the stream's values with the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "connection_support.h"
#include "main/connection.h"
#include "main/stream.h"
#include "pair/crypto.h"
#include "pair/records.h"
#include "platform/random.h"
#include "platform/system.h"
#include "support/loopback.h"
#include "support/test_env.h"

namespace ovelt::testkit {

// The input side as run_stream relies on it: it keeps the shared values, reads the tablet's
// records off the second duplicate until the connection is shut down, and lets the test do
// what the input thread does on an orientation message or what a command worker does.
class InputSide {
 public:
  ~InputSide() {
    if (reader_.joinable()) reader_.join();
  }

  // Runs synchronously inside the start, before run_stream goes on.
  void before_start(std::function<void(input::InputThreadContext&)> action) {
    before_ = std::move(action);
  }

  app::InputStarter starter() {
    return [this](input::InputThreadContext context) {
      {
        std::lock_guard lock(mutex_);
        rotation_ = context.rotation;
        slot_ = context.slot;
        queue_ = context.queue;
        device_name_ = context.device_name;
        ++starts_;
      }
      if (before_) before_(context);
      reader_ = std::thread([c = std::move(context)]() mutable {
        link::SocketReader reader(std::move(c.socket));
        while (true) {
          auto record = link::read_record(c.receive, reader);
          if (!record || !*record) return;
        }
      });
      return Result<void>{};
    };
  }

  // An orientation message: the new value first, then the encoder killed under the lock.
  void turn(uint8_t quarter_turns) {
    rotation()->store(quarter_turns);
    auto s = slot();
    std::lock_guard lock(s->lock);
    if (s->process) {
      s->process->kill();
      s->killed_for_turn = true;
    }
  }

  std::shared_ptr<input::RequestedRotation> rotation() {
    std::lock_guard lock(mutex_);
    return rotation_;
  }
  std::shared_ptr<input::EncoderSlot> slot() {
    std::lock_guard lock(mutex_);
    return slot_;
  }
  std::shared_ptr<input::OutgoingQueue> queue() {
    std::lock_guard lock(mutex_);
    return queue_;
  }
  std::string device_name() {
    std::lock_guard lock(mutex_);
    return device_name_;
  }
  int starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<input::RequestedRotation> rotation_;
  std::shared_ptr<input::EncoderSlot> slot_;
  std::shared_ptr<input::OutgoingQueue> queue_;
  std::string device_name_;
  int starts_ = 0;
  std::function<void(input::InputThreadContext&)> before_;
  std::thread reader_;
};

inline link::Key32 random_key() {
  link::Key32 key{};
  platform::fill_random(key);
  return key;
}

class StreamHarness {
 public:
  StreamHarness() {
    shared_ = StatusRecorder::make_shared_state(recorder_);
    auto pair = loopback_pair();
    pc_socket_ = std::move(pair.client);
    tablet_socket_ = std::move(pair.server);
  }

  // Opens the tablet's end; the hook (if any) runs after each record.
  void start_tablet(std::function<void(const std::vector<uint8_t>&, size_t)> hook = {}) {
    auto cipher = link::RecordCipher::create(pc_to_tablet_);
    ASSERT_OK(cipher);
    collector_ = std::make_unique<RecordCollector>(std::move(tablet_socket_), std::move(*cipher));
    if (hook) collector_->on_record(std::move(hook));
  }

  // run_stream on its own thread.
  void start(const app::StreamSettings& settings, app::InputStarter starter) {
    auto send = link::RecordCipher::create(pc_to_tablet_);
    auto receive = link::RecordCipher::create(tablet_to_pc_);
    ASSERT_OK(send);
    ASSERT_OK(receive);
    settings_ = settings;
    link::SecureLink link{random_key(), std::move(*send), std::move(*receive)};
    result_ = std::async(
        std::launch::async, [this, l = std::move(link), s = std::move(starter)]() mutable {
          return app::run_stream(pc_socket_, std::move(l), settings_, job_, *shared_, s);
        });
  }

  // The outcome, once run_stream has returned (a test failure when it does not in time).
  std::optional<app::StreamOutcome> outcome(std::chrono::milliseconds limit = WAIT_LIMIT) {
    if (!result_.valid()) return std::nullopt;
    if (result_.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "run_stream did not return";
      std::_Exit(1);  // its thread still uses the harness
    }
    return result_.get();
  }

  // The outcome when run_stream has returned within the limit, else nothing (it still runs).
  std::optional<app::StreamOutcome> outcome_within(std::chrono::milliseconds limit) {
    if (!result_.valid() || result_.wait_for(limit) != std::future_status::ready) {
      return std::nullopt;
    }
    return result_.get();
  }

  RecordCollector& tablet() { return *collector_; }
  app::SharedState& shared() { return *shared_; }
  platform::TcpSocket& pc_socket() { return pc_socket_; }

  // The video payloads the tablet received.
  std::vector<std::vector<uint8_t>> video() const {
    std::vector<std::vector<uint8_t>> out;
    for (auto& r : collector_->records()) {
      if (is_video(r)) out.push_back(r);
    }
    return out;
  }

  ~StreamHarness() {
    if (result_.valid()) (void)outcome();
    pc_socket_.close();
    collector_.reset();
  }

 private:
  link::Key32 pc_to_tablet_ = random_key();
  link::Key32 tablet_to_pc_ = random_key();
  std::shared_ptr<StatusRecorder> recorder_;
  std::shared_ptr<app::SharedState> shared_;
  platform::TcpSocket pc_socket_;
  platform::TcpSocket tablet_socket_;
  std::unique_ptr<RecordCollector> collector_;
  std::optional<platform::JobObject> job_ = media::create_encoder_job();
  app::StreamSettings settings_;
  std::future<app::StreamOutcome> result_;
};

// The stand-in encoder next to the test program, as the program finds its own.
inline std::string encoder_beside_test() {
  return app::encoder_path_beside(platform::executable_path());
}

inline std::optional<Error> ended_error(const std::optional<app::StreamOutcome>& outcome) {
  if (!outcome) return Error{ErrorKind::Other, "no outcome"};
  const auto* ended = std::get_if<app::stream_outcome::Ended>(&*outcome);
  if (!ended) return Error{ErrorKind::Other, "the encoder did not start"};
  return ended->error;
}

}  // namespace ovelt::testkit

// The tablet's end of a loopback connection to an input thread of the test's own, with the
// record ciphers of both directions made from one known key.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "dispatch/input_thread.h"
#include "pair/records.h"
#include "support/loopback.h"
#include "support/result_assertions.h"

namespace ovelt::testing {

// Waits (real time, at most 20 s) until the condition holds; whether it did.
inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline link::Key32 test_record_key(uint8_t fill = 0x5A) {
  link::Key32 key{};
  key.fill(fill);
  return key;
}

class InputThreadRun {
 public:
  explicit InputThreadRun(std::string device_name) {
    auto pair = loopback_pair();
    tablet = std::move(pair.client);
    auto send = link::RecordCipher::create(test_record_key());
    auto receive = link::RecordCipher::create(test_record_key());
    EXPECT_TRUE(send && receive);
    tablet_cipher = std::make_unique<link::RecordCipher>(std::move(*send));
    input::InputThreadContext context{std::move(*receive),    rotation, slot,
                                      std::move(pair.server), queue,    std::move(device_name)};
    thread_ = std::thread(
        [context = std::move(context)]() mutable { input::run_input_thread(std::move(context)); });
  }
  InputThreadRun(const InputThreadRun&) = delete;
  InputThreadRun& operator=(const InputThreadRun&) = delete;
  ~InputThreadRun() {
    tablet.close();
    if (thread_.joinable()) thread_.join();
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

  // Waits for the input thread to return by itself.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<input::RequestedRotation> rotation =
      std::make_shared<input::RequestedRotation>(0);
  std::shared_ptr<input::EncoderSlot> slot = std::make_shared<input::EncoderSlot>();
  std::shared_ptr<input::OutgoingQueue> queue = std::make_shared<input::OutgoingQueue>();
  platform::TcpSocket tablet;
  std::unique_ptr<link::RecordCipher> tablet_cipher;

 private:
  std::thread thread_;
};

}  // namespace ovelt::testing

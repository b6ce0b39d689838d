// An unbounded first-in first-out channel between one sending and one receiving thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/clock.h"

namespace ovelt::base {

template <class T>
struct ChannelState {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<T> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
};

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() {
    if (!state_) return;
    std::lock_guard guard(state_->lock);
    state_->sender_alive = false;
    state_->ready.notify_all();
  }

  // Queues the value; does nothing when the receiving end is gone. Returns whether queued.
  bool send(T value) {
    std::lock_guard guard(state_->lock);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(value));
    state_->ready.notify_one();
    return true;
  }

 private:
  std::shared_ptr<ChannelState<T>> state_;
};

enum class ReceiveStatus { Value, TimedOut, Closed };

template <class T>
struct Received {
  ReceiveStatus status;
  std::optional<T> value;
};

template <class T>
class Receiver {
 public:
  static constexpr std::chrono::milliseconds CLOCK_CHECK{20};

  explicit Receiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!state_) return;
    std::lock_guard guard(state_->lock);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  // Waits for the next value; nothing once the channel is empty and the sender is gone.
  std::optional<T> receive() {
    std::unique_lock guard(state_->lock);
    state_->ready.wait(guard, [&] { return !state_->queue.empty() || !state_->sender_alive; });
    return take(guard);
  }

  // Waits at most `timeout` on the platform clock (a value already queued is taken even with
  // no time left).
  Received<T> receive_for(std::chrono::nanoseconds timeout) {
    const platform::Instant deadline = platform::monotonic_now() + timeout;
    std::unique_lock guard(state_->lock);
    while (state_->queue.empty() && state_->sender_alive) {
      const auto left = deadline - platform::monotonic_now();
      if (left <= std::chrono::nanoseconds::zero()) return {ReceiveStatus::TimedOut, std::nullopt};
      // Short real waits, so that a clock moved on by someone else (virtual time in the
      // simulated build) ends the wait too.
      state_->ready.wait_for(guard, std::min<std::chrono::nanoseconds>(left, CLOCK_CHECK));
    }
    auto value = take(guard);
    if (!value) return {ReceiveStatus::Closed, std::nullopt};
    return {ReceiveStatus::Value, std::move(value)};
  }

 private:
  std::optional<T> take(std::unique_lock<std::mutex>&) {
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }

  std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ovelt::base

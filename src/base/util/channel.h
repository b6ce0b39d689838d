// A first-in first-out channel between one sending and one receiving thread, unbounded or
// bounded (a full channel makes the sender wait).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace ovelt::base {

// How much a channel holds before its sender waits: values, and bytes of byte-list values. A
// value larger than the byte bound alone still goes into an empty channel.
struct ChannelBound {
  size_t values = std::numeric_limits<size_t>::max();
  size_t bytes = std::numeric_limits<size_t>::max();
};

template <class T>
size_t channel_bytes(const T& value) {
  if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
    return value.size();
  } else {
    return 0;
  }
}

template <class T>
struct ChannelState {
  explicit ChannelState(ChannelBound limit) : bound(limit) {}
  const ChannelBound bound;
  std::mutex lock;
  std::condition_variable ready;
  std::condition_variable room;
  std::deque<T> queue;
  size_t queued_bytes = 0;
  bool sender_alive = true;
  bool receiver_alive = true;

  bool has_room_for(size_t bytes) const {
    if (queue.empty()) return true;
    return queue.size() < bound.values && bytes <= bound.bytes &&
           queued_bytes <= bound.bytes - bytes;
  }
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

  // Queues the value, first waiting while the channel is full; does nothing when the
  // receiving end is gone. Returns whether queued.
  bool send(T value) {
    const size_t bytes = channel_bytes(value);
    std::unique_lock guard(state_->lock);
    state_->room.wait(guard,
                      [&] { return !state_->receiver_alive || state_->has_room_for(bytes); });
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(value));
    state_->queued_bytes += bytes;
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
    state_->queued_bytes = 0;
    state_->room.notify_all();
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
      // Where someone else can move the clock on (virtual time in the simulated build), short
      // real waits, so that a moved clock ends the wait too; elsewhere one wait, no wake-ups.
      state_->ready.wait_for(guard, platform::clock_can_be_moved()
                                        ? std::min<std::chrono::nanoseconds>(left, CLOCK_CHECK)
                                        : left);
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
    state_->queued_bytes -= channel_bytes(value);
    state_->room.notify_one();
    return value;
  }

  std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(ChannelBound bound = {}) {
  auto state = std::make_shared<ChannelState<T>>(bound);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ovelt::base

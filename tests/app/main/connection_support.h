// What the connection tests share: the window as the connection thread sees it (every
// published status kept), the tablet's end of a stream, and the log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/status.h"
#include "pair/records.h"
#include "pair/socket_io.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings_dir.h"
#include "support/log_file.h"
#include "support/result_assertions.h"
#include "support/test_env.h"

namespace ovelt::testkit {

using app::Status;

inline constexpr std::chrono::seconds WAIT_LIMIT{60};

template <class T>
bool is(const Status& status) {
  return std::holds_alternative<T>(status);
}

// A short text of a status, for failure messages.
inline std::string describe(const Status& status) {
  using namespace app::status;
  if (const auto* s = std::get_if<Searching>(&status))
    return "Searching(" + s->note.value_or("") + ")";
  if (const auto* s = std::get_if<PairCode>(&status)) {
    return "PairCode(" + std::to_string(s->wrong_code) + "," + std::to_string(s->attempt) + "," +
           s->model + ")";
  }
  if (const auto* s = std::get_if<PairFailed>(&status)) return "PairFailed(" + s->reason + ")";
  if (const auto* s = std::get_if<Connecting>(&status)) return "Connecting(" + s->model + ")";
  if (const auto* s = std::get_if<Streaming>(&status)) {
    return "Streaming(" + std::to_string(s->width) + "x" + std::to_string(s->height) + "," +
           s->model + ")";
  }
  if (is<Disconnected>(status)) return "Disconnected";
  return "Failed(" + std::get<Failed>(status).message + ")";
}

// The window: keeps every status the connection thread publishes, in order. A hook may act on
// each one at once, on the publishing thread, before the loop goes on.
class StatusRecorder : public app::GuiHandle {
 public:
  static std::shared_ptr<app::SharedState> make_shared_state(std::shared_ptr<StatusRecorder>& out) {
    out = std::make_shared<StatusRecorder>();
    auto shared = std::make_shared<app::SharedState>();
    shared->gui = out;
    out->shared_ = shared.get();
    return shared;
  }

  void request_repaint() override {
    const Status status = app::copy_status(*shared_);
    std::function<void(const Status&)> hook;
    {
      std::lock_guard lock(mutex_);
      history_.push_back(status);
      times_.push_back(platform::monotonic_now());
      slept_.push_back(slept_clock_ ? slept_clock_() : std::chrono::nanoseconds::zero());
      hook = hook_;
    }
    changed_.notify_all();
    if (hook) hook(status);
  }
  void show_window() override {
    std::lock_guard lock(mutex_);
    ++shown_;
  }

  void on_publish(std::function<void(const Status&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  std::vector<Status> history() const {
    std::lock_guard lock(mutex_);
    return history_;
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return history_.size();
  }
  // The platform clock when each status was published.
  std::vector<platform::Instant> times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }
  // The time that the program's threads had slept when each status was published, from a
  // clock that counts only sleeps (the simulated desktop's virtual one): unlike times(), no
  // load on the machine adds to it.
  void count_sleeps_with(std::function<std::chrono::nanoseconds()> clock) {
    std::lock_guard lock(mutex_);
    slept_clock_ = std::move(clock);
  }
  std::vector<std::chrono::nanoseconds> slept() const {
    std::lock_guard lock(mutex_);
    return slept_;
  }
  int shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  // The index of the first status from `from` on that fits, waiting for it; nothing after
  // the wait limit.
  std::optional<size_t> wait_for(const std::function<bool(const Status&)>& fits, size_t from = 0,
                                 std::chrono::milliseconds limit = WAIT_LIMIT) {
    std::unique_lock lock(mutex_);
    std::optional<size_t> found;
    changed_.wait_for(lock, limit, [&] {
      for (size_t i = from; i < history_.size(); ++i) {
        if (fits(history_[i])) {
          found = i;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  template <class T>
  std::optional<size_t> wait_for_kind(size_t from = 0,
                                      std::chrono::milliseconds limit = WAIT_LIMIT) {
    return wait_for([](const Status& s) { return is<T>(s); }, from, limit);
  }

  std::string text() const {
    std::string out;
    for (const auto& status : history()) out += describe(status) + "\n";
    return out;
  }

 private:
  app::SharedState* shared_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Status> history_;
  std::vector<platform::Instant> times_;
  std::vector<std::chrono::nanoseconds> slept_;
  std::function<std::chrono::nanoseconds()> slept_clock_;
  std::function<void(const Status&)> hook_;
  int shown_ = 0;
};

// The tablet's end of a stream: opens every record the PC writes, in order, on a thread of
// its own; a hook may act after each record.
class RecordCollector {
 public:
  RecordCollector(platform::TcpSocket socket, link::RecordCipher cipher)
      : thread_([this, s = std::move(socket), c = std::move(cipher)]() mutable {
          collect(std::move(s), std::move(c));
        }) {}
  RecordCollector(const RecordCollector&) = delete;
  RecordCollector& operator=(const RecordCollector&) = delete;
  ~RecordCollector() { thread_.join(); }

  // Runs on the collector's thread after each record, with the count of records so far.
  void on_record(std::function<void(const std::vector<uint8_t>&, size_t)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  std::vector<std::vector<uint8_t>> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // Whether the PC ended the connection (or it failed).
  bool ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  bool wait_end(std::chrono::milliseconds limit = WAIT_LIMIT) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ended_; });
  }
  bool wait_records(size_t count, std::chrono::milliseconds limit = WAIT_LIMIT) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return records_.size() >= count || ended_; }) &&
           records_.size() >= count;
  }

 private:
  void collect(platform::TcpSocket socket, link::RecordCipher cipher) {
    link::SocketReader reader(std::move(socket));
    while (true) {
      auto record = link::read_record(cipher, reader);
      if (!record || !*record) break;
      std::function<void(const std::vector<uint8_t>&, size_t)> hook;
      size_t count = 0;
      {
        std::lock_guard lock(mutex_);
        records_.push_back(**record);
        count = records_.size();
        hook = hook_;
      }
      changed_.notify_all();
      if (hook) hook(**record, count);
    }
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> records_;
  std::function<void(const std::vector<uint8_t>&, size_t)> hook_;
  bool ended_ = false;
  std::thread thread_;
};

inline bool is_video(const std::vector<uint8_t>& payload) {
  return !payload.empty() && payload[0] == 0x00;
}

// The log's messages while APPDATA is what it is now.
inline std::vector<std::string> log_messages() {
  return log_messages(get_env("APPDATA").value_or(""));
}

inline size_t count_of(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace ovelt::testkit

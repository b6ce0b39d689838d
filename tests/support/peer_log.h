// What a tablet of the test (the emulator's tablet side in the test's own process) reports: its
// event lines, the code it shows and the video it receives. For the test programs that build
// tools/tablet-emulator/tablet_peer.cpp in.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tablet_peer.h"

namespace ovelt::testkit {

class PeerLog {
 public:
  // Whether the video's bytes are kept, or only its access units counted (a stream of some
  // length would fill the memory).
  enum class Video { Counted, Kept };

  // Each wait gives up after the limit.
  explicit PeerLog(Video video = Video::Counted,
                   std::chrono::milliseconds limit = std::chrono::seconds(20))
      : keep_video_(video == Video::Kept), limit_(limit) {}

  emulator::PeerSinks sinks() {
    emulator::PeerSinks s;
    s.event = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(line);
      changed_.notify_all();
    };
    s.show_code = [this](const link::PairCode& code) {
      std::lock_guard lock(mutex_);
      code_ = code;
      changed_.notify_all();
    };
    s.video = [this](link::ByteView unit) {
      std::lock_guard lock(mutex_);
      ++frames_;
      if (keep_video_) video_.insert(video_.end(), unit.begin(), unit.end());
      changed_.notify_all();
    };
    return s;
  }

  // The code the tablet showed last, once it showed one.
  std::optional<link::PairCode> wait_code() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit_, [&] { return code_.has_value(); });
    return code_;
  }

  // How many event lines start with the prefix.
  size_t count(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    return count_locked(prefix);
  }
  // Whether that many event lines starting with the prefix came (waiting for them).
  bool wait_event(std::string_view prefix, size_t times = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit_, [&] { return count_locked(prefix) >= times; });
  }
  std::vector<std::string> events_with(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e.starts_with(prefix)) out.push_back(e);
    }
    return out;
  }

  // The access units received.
  size_t frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  bool wait_frames(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit_, [&] { return frames_ >= count; });
  }

  // The video's bytes so far, once there are at least this many (Video::Kept only).
  std::vector<uint8_t> wait_video(size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit_, [&] { return video_.size() >= size; });
    return video_;
  }

 private:
  size_t count_locked(std::string_view prefix) const {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(),
                                             [&](const auto& e) { return e.starts_with(prefix); }));
  }

  const bool keep_video_;
  const std::chrono::milliseconds limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::optional<link::PairCode> code_;
  size_t frames_ = 0;
  std::vector<uint8_t> video_;
};

}  // namespace ovelt::testkit

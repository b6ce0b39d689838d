// A tablet in the test's own process: the emulator's tablet side on 127.0.0.1, with what it
// reports collected for the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "known_answers.h"
#include "pair/pairing.h"
#include "support/loopback.h"
#include "tablet/discovery.h"
#include "tablet_peer.h"

namespace ovelt::testing {

using namespace ovelt::link;

class PeerLog {
 public:
  emulator::PeerSinks sinks() {
    emulator::PeerSinks s;
    s.event = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(line);
      changed_.notify_all();
    };
    s.show_code = [this](const PairCode& code) {
      std::lock_guard lock(mutex_);
      code_ = code;
      changed_.notify_all();
    };
    s.video = [this](ByteView au) {
      std::lock_guard lock(mutex_);
      video_.insert(video_.end(), au.begin(), au.end());
      changed_.notify_all();
    };
    return s;
  }

  std::optional<PairCode> wait_code() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return code_.has_value(); });
    return code_;
  }

  // Whether an event line starting with the prefix came (waiting for it a while).
  bool wait_event(std::string_view prefix) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return has_event(prefix); });
  }

  std::vector<std::string> events_with(std::string_view prefix) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e.starts_with(prefix)) out.push_back(e);
    }
    return out;
  }

  std::vector<uint8_t> wait_video(size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return video_.size() >= size; });
    return video_;
  }

 private:
  bool has_event(std::string_view prefix) const {
    for (const auto& e : events_) {
      if (e.starts_with(prefix)) return true;
    }
    return false;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::optional<PairCode> code_;
  std::vector<uint8_t> video_;
};

// The PC of the known answers and a tablet with the known answers' tablet key.
class TabletFixture {
 public:
  explicit TabletFixture(emulator::Misbehaviour misbehaviour = emulator::Misbehaviour::None,
                         std::vector<emulator::ScriptStep> script = {})
      : TabletFixture(options_of(misbehaviour, std::move(script))) {}

  explicit TabletFixture(emulator::PeerOptions options) {
    auto started =
        emulator::TabletServer::start({loopback_ip(), 0}, std::move(options), known, log.sinks());
    EXPECT_TRUE(started.has_value());
    if (started) server = std::move(*started);
  }

  static emulator::PeerOptions options_of(emulator::Misbehaviour misbehaviour,
                                          std::vector<emulator::ScriptStep> script = {}) {
    emulator::PeerOptions options;
    options.identity = answer_scalar("key_schedule.tablet_scalar");
    options.misbehaviour = misbehaviour;
    options.script = std::move(script);
    return options;
  }

  TabletInfo info() const {
    TabletInfo tablet;
    tablet.id = answer("key_schedule.tablet_id");
    tablet.ip = loopback_ip();
    tablet.port = server ? server->port() : 0;
    return tablet;
  }

  PrivateScalar pc_secret() const { return answer_scalar("key_schedule.pc_scalar"); }
  PublicKey tablet_key() const { return answer_key("key_schedule.tablet_public_key"); }
  void know_the_pc() { known.add(answer_key("key_schedule.pc_public_key"), "PC"); }

  // A prompt that types what the tablet shows, and notes the wrong-code flags it was given.
  PairCodePrompt typing_prompt() {
    return [this](bool wrong_code) -> std::optional<PairCode> {
      flags.push_back(wrong_code);
      return log.wait_code();
    };
  }

  emulator::KnownPcs known;
  PeerLog log;
  std::unique_ptr<emulator::TabletServer> server;
  std::vector<bool> flags;
};

}  // namespace ovelt::testing

// A tablet in the test's own process: the emulator's tablet side on 127.0.0.1, with what it
// reports collected for the test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "known_answers.h"
#include "pair/pairing.h"
#include "support/loopback.h"
#include "support/peer_log.h"
#include "tablet/discovery.h"
#include "tablet_peer.h"

namespace ovelt::testkit {

using namespace ovelt::link;

// The known answers' tablet, listening on 127.0.0.1 at this port.
inline TabletInfo known_tablet_at(uint16_t port) {
  TabletInfo tablet;
  tablet.id = answer("key_schedule.tablet_id");
  tablet.ip = loopback_ip();
  tablet.port = port;
  return tablet;
}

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

  TabletInfo info() const { return known_tablet_at(server ? server->port() : 0); }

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
  PeerLog log{PeerLog::Video::Kept};
  std::unique_ptr<emulator::TabletServer> server;
  std::vector<bool> flags;
};

}  // namespace ovelt::testkit

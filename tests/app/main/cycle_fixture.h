// The connection loop over the simulated desktop in virtual time, with tablets of the test on
// loopback addresses: each answers the discovery broadcast (routed to it by the simulated
// network, so that nothing leaves the machine) and serves pairing and the link on TCP.
//
// Every test ends the loop's thread: when it has not published Failed by itself, the test's
// end takes the virtual display driver away and brings up a tablet that the PC paired with
// before, so that the next connection fails for want of the virtual screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "connection_support.h"
#include "main/connection.h"
#include "pair/identity.h"
#include "platform/files.h"
#include "settings/settings_dir.h"
#include "sim/sim.h"
#include "sim/sim_display.h"
#include "sim/sim_encoder.h"
#include "sim/sim_faults.h"
#include "sim/sim_files.h"
#include "sim/sim_input.h"
#include "sim/sim_net.h"
#include "support/peer_log.h"
#include "tablet_peer.h"
#include "texts/texts.h"

namespace ovelt::testkit {

using namespace ovelt::app;
using base::fill;
using base::text;
using base::TextId;

struct TabletSpec {
  std::string model = "Tablet";
  uint8_t host = 2;       // the tablet's address is 127.0.0.<host>
  bool paired = false;    // the PC's paired list holds it when the loop starts
  bool knows_pc = false;  // the tablet paired with the PC before
  std::optional<std::string> paired_id = std::nullopt;  // the id in the PC's list, when not its own
  std::chrono::milliseconds reply_delay{0};
  emulator::Misbehaviour misbehaviour = emulator::Misbehaviour::None;
  std::optional<std::string> announced_id = std::nullopt;  // an impostor's: another's id
};

struct SimTablet {
  TabletSpec setup;
  link::PrivateScalar identity;
  std::string id;
  emulator::KnownPcs known;
  PeerLog log{PeerLog::Video::Counted, WAIT_LIMIT};
  std::unique_ptr<emulator::TabletServer> server;
  std::unique_ptr<emulator::DiscoveryResponder> responder;
};

// The code the tablet shows, as the window sends it; and one digit off.
inline window_command::Code typed(const link::PairCode& code) {
  window_command::Code c;
  std::transform(code.begin(), code.end(), c.digits.begin(),
                 [](uint8_t digit) { return static_cast<char>(digit); });
  return c;
}
inline window_command::Code wrong(link::PairCode code) {
  code[0] = code[0] == '9' ? '0' : static_cast<uint8_t>(code[0] + 1);
  return typed(code);
}

class ConnectionCycle : public testing::Test {
 protected:
  static constexpr uint32_t WIDTH = 1280;
  static constexpr uint32_t HEIGHT = 800;

  void SetUp() override {
    sim::use_virtual_clock(true);
    sim::set_desktop(sim::default_desktop());
    sim::update_desktop([](sim::SimDesktop& desktop) {
      (void)sim::add_virtual_driver(desktop, {{WIDTH, HEIGHT}, {1920, 1200}});
    });
    sim::set_adapters(std::vector<platform::AdapterRecord>{});
    sim::set_datagram_routes(std::vector<sim::DatagramRoute>{});
    sim::set_encoder_misbehaviour("");
    sim::set_last_input_tick(std::nullopt);
    auto identity = link::load_identity_state();
    ASSERT_OK(identity);
    pc_key_ = link::encode_public_key(identity->secret);
    paired_path_ = identity->paired_path;
    shared_ = StatusRecorder::make_shared_state(recorder_);
    recorder_->count_sleeps_with(&sim::virtual_clock_offset);
    auto [sender, receiver] = base::make_channel<WindowCommand>();
    sender_.emplace(std::move(sender));
    receiver_.emplace(std::move(receiver));
    finisher_identity_ = link::random_scalar();
  }

  void TearDown() override {
    finish();
    PAUSED.store(false);
    sim::set_datagram_routes(std::nullopt);
    sim::set_adapters(std::nullopt);
    sim::set_encoder_misbehaviour("");
    sim::set_file_fault(paired_path_, {});
    sim::on_process_start({});
    sim::use_virtual_clock(false);
  }

  // A tablet of the test, answering from 127.0.0.<host> from now on (after the tablets added
  // before it).
  SimTablet& add_tablet(TabletSpec setup) {
    auto tablet = std::make_unique<SimTablet>();
    tablet->setup = setup;
    // An id with a letter in it, so that its upper-case form differs.
    do {
      tablet->identity = link::random_scalar();
      tablet->id = link::tablet_id(link::encode_public_key(tablet->identity));
    } while (std::none_of(tablet->id.begin(), tablet->id.end(), [](char c) { return c >= 'a'; }));
    if (setup.announced_id) tablet->id = *setup.announced_id;
    if (setup.knows_pc) tablet->known.add(pc_key_, "PC");
    serve(*tablet, setup.model, setup.host, setup.misbehaviour, setup.reply_delay);
    tablets_.push_back(std::move(tablet));
    route_to(tablets_);
    return *tablets_.back();
  }

  // Starts the connection thread, the PC's paired list holding the tablets marked paired and
  // the tablet that ends the test.
  void start(Config config = {}) {
    std::vector<link::PairedTablet> paired;
    for (const auto& t : tablets_) {
      if (t->setup.paired) {
        paired.push_back({t->setup.paired_id.value_or(t->id), link::encode_public_key(t->identity)});
      }
    }
    const link::PublicKey finisher_key = link::encode_public_key(finisher_identity_);
    paired.push_back({link::tablet_id(finisher_key), finisher_key});
    write_whole_file(paired_path_, link::format_tablet_lines(paired));
    loop_ = std::thread([this, c = std::move(config), r = std::move(*receiver_)]() mutable {
      run_connection_loop(std::move(c), shared_, std::move(r));
    });
  }

  // The tablet app closed and started again, behaving as told from now on; it keeps its key,
  // its address and the PCs it knows.
  void restart(SimTablet& tablet, emulator::Misbehaviour misbehaviour) {
    tablet.responder.reset();
    tablet.server.reset();
    tablet.setup.misbehaviour = misbehaviour;
    serve(tablet, tablet.setup.model, tablet.setup.host, misbehaviour, tablet.setup.reply_delay);
    route_to(tablets_);
  }

  void send(WindowCommand command) { sender_->send(std::move(command)); }
  void close_window() { sender_.reset(); }

  // The name of the virtual display driver's display.
  static std::string virtual_display_name() {
    for (const auto& d : sim::desktop().displays) {
      if (d.monitor_id.find("MTT1337") != std::string::npos) return d.name;
    }
    return "";
  }

  static void remove_driver() {
    sim::update_desktop([](sim::SimDesktop& desktop) {
      std::erase_if(desktop.displays, [](const sim::SimDisplay& d) {
        return d.monitor_id.find("MTT1337") != std::string::npos;
      });
      std::erase_if(desktop.devices, [](const sim::SimDevice& d) {
        return std::find(d.hardware_ids.begin(), d.hardware_ids.end(),
                         sim::VIRTUAL_DRIVER_HARDWARE_ID) != d.hardware_ids.end();
      });
    });
  }

  // Ends the loop's thread (see the file's comment) and waits for it.
  void finish() {
    if (!loop_.joinable()) return;
    if (!recorder_->wait_for_kind<status::Failed>(0, std::chrono::milliseconds(0))) {
      remove_driver();
      sim::set_encoder_misbehaviour("");
      PAUSED.store(false);
      recorder_->on_publish({});
      tablets_.clear();
      auto finisher = std::make_unique<SimTablet>();
      finisher->identity = finisher_identity_;
      finisher->known.add(pc_key_, "PC");
      serve(*finisher, "Finisher", finisher_host_, emulator::Misbehaviour::None, {});
      tablets_.push_back(std::move(finisher));
      route_to(tablets_);
      if (sender_) {
        send(window_command::Cancel{});
        send(window_command::TryAgain{});
      }
    }
    if (!recorder_->wait_for_kind<status::Failed>()) {
      ADD_FAILURE() << "the connection loop did not end; it published:\n" << recorder_->text();
      std::_Exit(1);  // its thread still uses the test's values
    }
    loop_.join();
  }

  StatusRecorder& statuses() { return *recorder_; }
  SharedState& shared() { return *shared_; }

  // The statuses published so far, as text.
  std::vector<std::string> published() const {
    std::vector<std::string> out;
    for (const auto& s : recorder_->history()) out.push_back(describe(s));
    return out;
  }

  size_t count_published(const std::function<bool(const Status&)>& fits) const {
    const auto history = recorder_->history();
    return static_cast<size_t>(std::count_if(history.begin(), history.end(), fits));
  }

  std::string paired_path_;
  uint8_t finisher_host_ = 250;
  std::atomic<int> streams_seen_{0};  // for the tests' publish hooks
  testkit::TempDir scratch_;

 private:
  void serve(SimTablet& tablet, const std::string& model, uint8_t host,
             emulator::Misbehaviour misbehaviour, std::chrono::milliseconds delay) {
    const auto ip = platform::IpAddress::v4(127, 0, 0, host);
    emulator::PeerOptions options;
    options.identity = tablet.identity;
    options.misbehaviour = misbehaviour;
    auto server = emulator::TabletServer::start({ip, 0}, std::move(options), tablet.known,
                                                tablet.log.sinks());
    ASSERT_OK(server);
    tablet.server = std::move(*server);
    const std::string id =
        tablet.id.empty() ? link::tablet_id(link::encode_public_key(tablet.identity)) : tablet.id;
    auto responder = emulator::DiscoveryResponder::start(
        {ip, 0},
        {emulator::discovery_reply(id, model, std::to_string(WIDTH) + "x" + std::to_string(HEIGHT),
                                   "30", std::to_string(tablet.server->port()))},
        delay);
    ASSERT_OK(responder);
    tablet.responder = std::move(*responder);
  }

  static void route_to(const std::vector<std::unique_ptr<SimTablet>>& tablets) {
    sim::DatagramRoute broadcast{{platform::IpAddress::v4(255, 255, 255, 255), 5001}, {}};
    for (const auto& t : tablets) broadcast.deliver_to.push_back(t->responder->address());
    sim::set_datagram_routes(std::vector<sim::DatagramRoute>{broadcast});
  }

  testkit::TempDir appdata_;
  testkit::ScopedEnv appdata_env_{"APPDATA", appdata_.path()};
  testkit::ScopedEnv computer_env_{"COMPUTERNAME", "SIM-PC"};
  link::PublicKey pc_key_{};
  link::PrivateScalar finisher_identity_;
  std::shared_ptr<StatusRecorder> recorder_;
  std::shared_ptr<SharedState> shared_;
  std::optional<CommandSender> sender_;
  std::optional<CommandReceiver> receiver_;
  std::vector<std::unique_ptr<SimTablet>> tablets_;
  std::thread loop_;
};

}  // namespace ovelt::testkit

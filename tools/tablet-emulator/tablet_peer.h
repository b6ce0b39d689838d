// The tablet's side of pairing, the link and the records: what the tablet app does on its TCP
// port, with the misbehaviours that the PC must survive. The tablet emulator serves it, and the
// tests of both builds run it in their own process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "pair/crypto.h"
#include "platform/error.h"
#include "platform/net.h"

namespace ovelt::emulator {

using namespace ovelt::link;

enum class Misbehaviour {
  None,
  Decline,            // pairing: closes at the code screen, after sending its nonce
  CloseAfterHello,    // closes right after reading a hello
  BrokenCommitment,   // pairing: the commitment does not match the nonce sent later
  WrongConfirmation,  // a tablet confirmation with one bit changed
  Silence,            // reads the hello and then sends nothing until the PC closes
  Reset,              // resets the connection right after the hello
  BadRecord,          // the first record sent on the link has one bit changed in its tag
  Trickle,            // sends its answer to a hello one byte every TRICKLE_PAUSE
};

inline constexpr std::chrono::seconds TRICKLE_PAUSE{4};

std::optional<Misbehaviour> parse_misbehaviour(std::string_view name);
std::string_view misbehaviour_name(Misbehaviour misbehaviour);

// One tablet message to send as a record once the link is up, after the delay.
struct ScriptStep {
  std::chrono::milliseconds delay{0};
  std::vector<uint8_t> payload;
};

// Lines "<delay in ms> <payload in hex>"; blank lines and lines starting with '#' are skipped.
// Nothing when a line is malformed.
std::optional<std::vector<ScriptStep>> parse_script(std::string_view text);

// The PCs this tablet paired with, by identity key; kept in a state file when it has one
// (one line per PC: the key in hex, a blank, the PC's name).
class KnownPcs {
 public:
  KnownPcs() = default;
  explicit KnownPcs(std::string state_path);

  bool knows(const PublicKey& key) const;
  void add(const PublicKey& key, std::string_view name);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::string state_path_;
  std::vector<std::pair<PublicKey, std::string>> pcs_;
};

struct PeerOptions {
  PrivateScalar identity;
  Misbehaviour misbehaviour = Misbehaviour::None;
  std::optional<Nonce> nonce;              // the tablet nonce of every pairing; else random
  std::optional<PrivateScalar> ephemeral;  // the ephemeral scalar of every link; else random
  std::vector<ScriptStep> script;          // sent as records once a link is up
  // When set, only the first link that sets the flag sends the script; later links send none.
  std::shared_ptr<std::atomic_flag> script_once;
};

// Where the peer reports; each callback may run on any connection's thread.
struct PeerSinks {
  std::function<void(const PairCode&)> show_code;
  std::function<void(std::string_view line)> event;
  std::function<void(ByteView access_unit)> video;  // records whose payload starts with 0x00
};

// Serves one accepted connection to its end: a pairing, a link and its records, or a refusal.
void serve_connection(platform::TcpSocket socket, const PeerOptions& options, KnownPcs& known,
                      const PeerSinks& sinks);

// A tablet listening on a TCP port; every connection is served on its own thread.
class TabletServer {
 public:
  static Result<std::unique_ptr<TabletServer>> start(const platform::SocketAddress& address,
                                                     PeerOptions options, KnownPcs& known,
                                                     PeerSinks sinks);
  TabletServer(const TabletServer&) = delete;
  TabletServer& operator=(const TabletServer&) = delete;
  // Stops accepting, ends the open connections and waits for their threads.
  ~TabletServer();

  uint16_t port() const { return port_; }

 private:
  TabletServer(platform::TcpListener listener, platform::SocketAddress address, PeerOptions options,
               KnownPcs& known, PeerSinks sinks);
  void accept_loop();

  platform::TcpListener listener_;
  platform::SocketAddress address_;
  uint16_t port_ = 0;
  PeerOptions options_;
  KnownPcs& known_;
  PeerSinks sinks_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<int, platform::TcpSocket> open_;  // a duplicate of every open connection
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The reply datagram of a tablet: the magic line, then id, model, best, fps and port lines, each
// value sent as given.
std::string discovery_reply(std::string_view id, std::string_view model, std::string_view best,
                            std::string_view fps, std::string_view port);

// A tablet's discovery side on a UDP address: every probe is answered with the reply
// datagrams, after a delay (so that a test can order the answers of several tablets).
class DiscoveryResponder {
 public:
  static Result<std::unique_ptr<DiscoveryResponder>> start(const platform::SocketAddress& address,
                                                           std::vector<std::string> replies,
                                                           std::chrono::milliseconds delay = {});
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;
  ~DiscoveryResponder();

  const platform::SocketAddress& address() const { return address_; }
  // The probes answered so far.
  size_t probes() const { return probes_.load(); }

 private:
  DiscoveryResponder(platform::UdpSocket socket, platform::SocketAddress address,
                     std::vector<std::string> replies, std::chrono::milliseconds delay);
  void answer();

  platform::UdpSocket socket_;
  platform::SocketAddress address_;
  std::vector<std::string> replies_;
  std::chrono::milliseconds delay_;
  std::atomic<size_t> probes_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ovelt::emulator

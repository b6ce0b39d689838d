// Loopback peers for the socket tests: a connected pair, and a scripted peer that plays one
// connection byte for byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace ovelt::testkit {

inline platform::IpAddress loopback_ip() { return platform::IpAddress::v4(127, 0, 0, 1); }

struct SocketPair {
  platform::TcpSocket client;
  platform::TcpSocket server;
};

// Two ends of one TCP connection on 127.0.0.1 (a test failure when it cannot be made).
SocketPair loopback_pair();

// Accepts one connection on 127.0.0.1 and plays its steps in order.
class ReplayPeer {
 public:
  struct Step {
    enum class Kind { Expect, Send, Close, Reset, ExpectEnd } kind;
    size_t size = 0;
    std::vector<uint8_t> bytes;
  };
  // Reads exactly n bytes (what arrived is kept, also when the stream ends early).
  static Step expect(size_t n) { return {Step::Kind::Expect, n, {}}; }
  static Step send(std::vector<uint8_t> bytes) { return {Step::Kind::Send, 0, std::move(bytes)}; }
  // Closes the connection, or resets it.
  static Step close() { return {Step::Kind::Close, 0, {}}; }
  static Step reset() { return {Step::Kind::Reset, 0, {}}; }
  // Reads until the PC ends the connection; what arrives meanwhile is kept as one more entry.
  static Step expect_end() { return {Step::Kind::ExpectEnd, 0, {}}; }

  explicit ReplayPeer(std::vector<Step> steps);
  ReplayPeer(const ReplayPeer&) = delete;
  ReplayPeer& operator=(const ReplayPeer&) = delete;
  ~ReplayPeer();

  uint16_t port() const { return port_; }
  // Waits for the script to end; then the bytes of each Expect and ExpectEnd step, in order.
  const std::vector<std::vector<uint8_t>>& received();

 private:
  void play(platform::TcpSocket& socket, const std::vector<Step>& steps);

  std::atomic<bool> accepted_{false};
  uint16_t port_ = 0;
  std::vector<std::vector<uint8_t>> received_;
  std::thread thread_;
  bool joined_ = false;
};

}  // namespace ovelt::testkit

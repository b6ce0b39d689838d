// What the fuzz targets share: checks that end the run with a message, a cursor over the input,
// fixed keys written in hex, and a peer on 127.0.0.1 that plays the tablet's bytes of one
// connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "pair/crypto.h"
#include "platform/byte_stream.h"
#include "platform/net.h"
#include "util/hex.h"

namespace ovelt::fuzzing {

// A property that must hold for every input; a violation is a finding like a crash.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// Takes the input apart from the front.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : bytes_(data, size) {}

  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }

  // The next byte, 0 once the input is used up.
  uint8_t byte() {
    if (bytes_.empty()) return 0;
    const uint8_t b = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return b;
  }
  // A 16-bit big-endian number from the next two bytes.
  uint16_t u16() { return static_cast<uint16_t>((byte() << 8) | byte()); }
  uint32_t u32() { return (uint32_t{u16()} << 16) | u16(); }

  // The next n bytes, or fewer when the input ends first.
  std::span<const uint8_t> take(size_t n) {
    const auto out = bytes_.first(std::min(n, bytes_.size()));
    bytes_ = bytes_.subspan(out.size());
    return out;
  }
  std::span<const uint8_t> rest() { return take(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
};

// The bytes of a hex literal of the target's (N bytes of it).
template <size_t N>
std::array<uint8_t, N> array_of(std::string_view hex) {
  const auto bytes = *base::decode_hex(hex);
  std::array<uint8_t, N> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// The PC's identity in the pairing and link targets.
inline const link::PrivateScalar& pc_secret() {
  static const link::PrivateScalar secret(
      array_of<32>("0b986d6af996cfaa9e7eea624b6a25de212cb6f0ef52ab420390e85fe72c2051"));
  return secret;
}

inline std::string_view as_text(std::span<const uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A byte stream over memory that gives at most max_chunk bytes per read, as a pipe may.
class MemoryStream final : public platform::ByteStream {
 public:
  MemoryStream(std::span<const uint8_t> bytes, size_t max_chunk)
      : bytes_(bytes), max_chunk_(max_chunk) {}
  Result<size_t> read(std::span<uint8_t> buffer) override {
    const size_t n = std::min({buffer.size(), max_chunk_, bytes_.size()});
    std::copy_n(bytes_.begin(), n, buffer.begin());
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t max_chunk_;
};

inline platform::IpAddress loopback() { return platform::IpAddress::v4(127, 0, 0, 1); }

// Accepts one connection at a time on 127.0.0.1 and plays the tablet's side in steps: each
// step reads what the PC must send first, then sends the tablet's bytes. A step whose bytes
// fall short (the input ran out) is the last; after the last, the peer ends its sending
// direction and keeps whatever more the PC sends until the PC closes. Because the tablet never
// sends ahead of the protocol, the PC never closes with bytes unread, so the connection ends
// without a reset and every byte the PC sent is kept. The peer uses the machine's sockets
// directly, so that nothing of the program under test plays it.
class TabletPeer {
 public:
  struct Step {
    size_t expect = 0;
    std::vector<uint8_t> send;
    bool last = false;
  };

  TabletPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(listener_ >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    FUZZ_CHECK(::listen(listener_, 4) == 0);
    socklen_t length = sizeof address;
    FUZZ_CHECK(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    port_ = ntohs(address.sin_port);
  }
  TabletPeer(const TabletPeer&) = delete;
  TabletPeer& operator=(const TabletPeer&) = delete;
  ~TabletPeer() { ::close(listener_); }

  uint16_t port() const { return port_; }

  // The steps of the next connection, cut from the tablet's bytes: the PC sends expects[i]
  // bytes before the tablet sends sizes[i]; what is left over goes with the last step.
  static std::vector<Step> steps_of(std::span<const uint8_t> tablet,
                                    std::initializer_list<std::pair<size_t, size_t>> plan) {
    std::vector<Step> steps;
    for (const auto& [expect, size] : plan) {
      Step step;
      step.expect = expect;
      const size_t n = std::min(size, tablet.size());
      step.send.assign(tablet.begin(), tablet.begin() + static_cast<std::ptrdiff_t>(n));
      tablet = tablet.subspan(n);
      step.last = n < size;
      steps.push_back(std::move(step));
      if (steps.back().last) return steps;
    }
    steps.back().send.insert(steps.back().send.end(), tablet.begin(), tablet.end());
    steps.back().last = true;
    return steps;
  }

  // Starts serving the next connection.
  void serve(std::vector<Step> steps) {
    received_.clear();
    thread_ = std::thread([this, steps = std::move(steps)] {
      const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      FUZZ_CHECK(socket >= 0);
      for (const Step& step : steps) {
        if (!receive(socket, step.expect)) break;
        send_all(socket, step.send);
        if (step.last) break;
      }
      ::shutdown(socket, SHUT_WR);
      receive(socket, SIZE_MAX);
      ::close(socket);
    });
  }

  // Waits for the connection to end; what the PC sent on it.
  const std::vector<uint8_t>& finish() {
    thread_.join();
    return received_;
  }

 private:
  // Keeps up to n more bytes of the PC; false when the stream ended first.
  bool receive(int socket, size_t n) {
    uint8_t buffer[4096];
    while (n > 0) {
      const ssize_t got = ::recv(socket, buffer, std::min(n, sizeof buffer), 0);
      if (got <= 0) return false;
      received_.insert(received_.end(), buffer, buffer + got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  static void send_all(int socket, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;  // the PC closed early
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<uint8_t> received_;
};

}  // namespace ovelt::fuzzing

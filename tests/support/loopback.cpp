#include "support/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace ovelt::testkit {

SocketPair loopback_pair() {
  SocketPair pair;
  auto listener = platform::TcpListener::bind({loopback_ip(), 0}, 1);
  if (!listener) {
    ADD_FAILURE() << "listen: " << listener.error().text;
    return pair;
  }
  auto local = listener->local_address();
  if (!local) {
    ADD_FAILURE() << "local address: " << local.error().text;
    return pair;
  }
  // Connecting before accept works on one thread because the system completes the handshake from
  // the listener's backlog.
  auto client = platform::TcpSocket::connect(*local, std::chrono::milliseconds(3000));
  if (!client) {
    ADD_FAILURE() << "connect: " << client.error().text;
    return pair;
  }
  auto server = listener->accept();
  if (!server) {
    ADD_FAILURE() << "accept: " << server.error().text;
    return pair;
  }
  pair.client = std::move(*client);
  pair.server = std::move(*server);
  return pair;
}

ReplayPeer::ReplayPeer(std::vector<Step> steps) {
  auto listener = platform::TcpListener::bind({loopback_ip(), 0}, 1);
  if (!listener) {
    ADD_FAILURE() << "listen: " << listener.error().text;
    // No thread was started, so received() must not try to join one.
    joined_ = true;
    return;
  }
  // The thread's copy keeps the listener open after the constructor returns.
  auto owned = std::make_shared<platform::TcpListener>(std::move(*listener));
  port_ = owned->local_address().value_or(platform::SocketAddress{}).port;
  thread_ = std::thread([this, owned, steps = std::move(steps)]() mutable {
    auto socket = owned->accept();
    // Set even when accept failed, since no connection is needed to wake the thread any more.
    accepted_.store(true);
    if (socket) play(*socket, steps);
  });
}

// A std::thread destroyed while still joinable ends the program, so the destructor joins through
// received().
ReplayPeer::~ReplayPeer() { received(); }

const std::vector<std::vector<uint8_t>>& ReplayPeer::received() {
  if (!joined_) {
    // A test that failed before connecting must not hang here.
    if (!accepted_.load()) {
      (void)platform::TcpSocket::connect({loopback_ip(), port_}, std::chrono::milliseconds(3000));
    }
    thread_.join();
    joined_ = true;
  }
  return received_;
}

void ReplayPeer::play(platform::TcpSocket& socket, const std::vector<Step>& steps) {
  (void)socket.set_read_timeout(std::chrono::seconds(30));
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::Expect: {
        std::vector<uint8_t> bytes(step.size);
        size_t got = 0;
        while (got < bytes.size()) {
          // TCP may deliver the bytes in pieces, so reading goes on until the step's size is
          // reached.
          auto n = socket.receive(std::span(bytes).subspan(got));
          if (!n || *n == 0) break;
          got += *n;
        }
        bytes.resize(got);
        received_.push_back(std::move(bytes));
        // A short read ends the script: expect(10) that gets 6 bytes keeps those 6 and skips the
        // later steps.
        if (got < step.size) return;
        break;
      }
      case Step::Kind::Send: {
        std::span<const uint8_t> rest(step.bytes);
        while (!rest.empty()) {
          auto n = socket.send(rest);
          if (!n || *n == 0) return;
          rest = rest.subspan(*n);
        }
        break;
      }
      case Step::Kind::Close: return;
      // Only sets the option; the reset comes when the socket closes as the thread's function
      // ends.
      case Step::Kind::Reset: (void)socket.set_abortive_close(); return;
      case Step::Kind::ExpectEnd: {
        std::vector<uint8_t> extra;
        std::array<uint8_t, 4096> buffer{};
        while (true) {
          auto n = socket.receive(buffer);
          // An error ends the reading just as an orderly close does, and what came before is kept.
          if (!n || *n == 0) break;
          extra.insert(extra.end(), buffer.begin(), buffer.begin() + static_cast<long>(*n));
        }
        received_.push_back(std::move(extra));
        break;
      }
    }
  }
}

}  // namespace ovelt::testkit

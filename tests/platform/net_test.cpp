#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/net.h"
#include "support/loopback.h"
#include "support/result_assertions.h"

namespace ovelt {
namespace {

// The link reader's case: one handle of the connection receives on its own thread, another
// stops the connection, and the peer keeps its end open without sending.
TEST(ConnectionStop, EndsAReceiveOnAnotherHandleWhateverThePeerDoesAfter) {
  enum class Peer { KeepsItsEndOpen, ClosesAfterTheStop, ResetsAfterTheStop };
  for (const Peer peer :
       {Peer::KeepsItsEndOpen, Peer::ClosesAfterTheStop, Peer::ResetsAfterTheStop}) {
    SCOPED_TRACE(static_cast<int>(peer));
    auto pair = testkit::loopback_pair();
    ASSERT_TRUE(pair.client.valid());
    auto stopper = pair.client.duplicate();
    ASSERT_OK(stopper);
    auto reader = stopper->duplicate();
    ASSERT_OK(reader);

    // One byte first, so that the reader has mostly received once before it waits.
    const std::array<uint8_t, 1> one{7};
    ASSERT_OK(pair.server.send(one));
    Result<size_t> first = 0;
    Result<size_t> after_stop = 0;
    std::thread receiving([&] {
      std::array<uint8_t, 16> buffer{};
      first = reader->receive(buffer);
      if (first && *first > 0) first = reader->receive(buffer);  // waits: nothing more comes
    });
    ASSERT_OK(stopper->shutdown_both());
    receiving.join();
    EXPECT_OK(first);
    EXPECT_EQ(first.value_or(1), 0u);

    if (peer == Peer::ResetsAfterTheStop) {
      ASSERT_OK(pair.server.set_abortive_close());
    }
    if (peer != Peer::KeepsItsEndOpen) pair.server.close();
    std::array<uint8_t, 16> buffer{};
    after_stop = reader->receive(buffer);
    EXPECT_OK(after_stop);
    EXPECT_EQ(after_stop.value_or(1), 0u);
    // Every handle of the connection is stopped, the one that stopped it too.
    after_stop = stopper->receive(buffer);
    EXPECT_OK(after_stop);
    EXPECT_EQ(after_stop.value_or(1), 0u);
  }
}

TEST(ConnectFailure, TheFailureSetFailsAConnectEvenWithoutAnError) {
  struct Case {
    uint32_t so_error;
    bool in_failure_set;
    std::optional<uint32_t> failure;
  };
  constexpr uint32_t NOT_CONNECTED = 10057;
  const Case cases[] = {
      {0, false, std::nullopt},
      {0, true, NOT_CONNECTED},
      {10061, true, 10061},
      {10061, false, 10061},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::connect_failure(c.so_error, c.in_failure_set, NOT_CONNECTED), c.failure)
        << c.so_error << " " << c.in_failure_set;
  }
}

// A refused connect fails with its own error, not as connected.
TEST(ConnectFailure, ARefusedConnectFails) {
  auto listener = platform::TcpListener::bind({testkit::loopback_ip(), 0}, 1);
  ASSERT_OK(listener);
  auto local = listener->local_address();
  ASSERT_OK(local);
  listener = platform::TcpListener::bind({testkit::loopback_ip(), 0}, 1);  // the port is free now
  auto connected = platform::TcpSocket::connect(*local, std::chrono::milliseconds(3000));
  EXPECT_FALSE(connected.has_value());
}

// A connect that waits (the listener's queue is full, so its handshake is never answered) asks
// its stop again and again and ends when the stop says so, long before its time-out.
TEST(ConnectStop, EndsAConnectThatWaits) {
  auto listener = platform::TcpListener::bind({testkit::loopback_ip(), 0}, 0);
  ASSERT_OK(listener);
  auto local = listener->local_address();
  ASSERT_OK(local);
  // The one connection a queue of length 0 holds; nothing accepts it.
  auto first = platform::TcpSocket::connect(*local, std::chrono::milliseconds(3000));
  ASSERT_OK(first);
  int asked = 0;
  auto waiting = platform::TcpSocket::connect(*local, std::chrono::minutes(2),
                                              [&] { return ++asked == 3; });
  ASSERT_FALSE(waiting.has_value());
  EXPECT_EQ(waiting.error().kind, ErrorKind::Interrupted) << waiting.error().text;
  EXPECT_EQ(asked, 3);
}

// A connection that was never duplicated receives as before: the peer's data, then its end.
TEST(ConnectionStop, AConnectionWithoutDuplicatesReceivesAsBefore) {
  auto pair = testkit::loopback_pair();
  ASSERT_TRUE(pair.client.valid());
  const std::array<uint8_t, 3> bytes{1, 2, 3};
  ASSERT_OK(pair.server.send(bytes));
  pair.server.close();
  std::array<uint8_t, 16> buffer{};
  size_t total = 0;
  while (true) {
    auto got = pair.client.receive(buffer);
    ASSERT_OK(got);
    if (*got == 0) break;
    total += *got;
  }
  EXPECT_EQ(total, bytes.size());
}

}  // namespace
}  // namespace ovelt

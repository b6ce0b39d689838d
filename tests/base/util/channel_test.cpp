#include "util/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "main/status.h"

namespace ovelt {

using namespace ovelt::app;
using namespace ovelt::base;

namespace {

using namespace std::chrono_literals;

TEST(Channel, CommandQueuedBeforeAnyoneWaitsIsTakenFirst) {
  auto [sender, receiver] = make_channel<WindowCommand>();
  sender.send(window_command::Code{{'1', '2', '3', '4', '5', '6'}});
  sender.send(window_command::TryAgain{});
  // Even with no time left, a waiting command is taken.
  auto first = receiver.receive_for(0ns);
  ASSERT_EQ(first.status, ReceiveStatus::Value);
  ASSERT_TRUE(std::holds_alternative<window_command::Code>(*first.value));
  EXPECT_EQ(std::string(std::get<window_command::Code>(*first.value).digits.data(), 6), "123456");
  auto second = receiver.receive();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<window_command::TryAgain>(*second));
}

TEST(Channel, DeadlineIsToldApartFromAClosedChannel) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_EQ(receiver.receive_for(20ms).status, ReceiveStatus::TimedOut);
  { auto gone = std::move(sender); }
  EXPECT_EQ(receiver.receive_for(20ms).status, ReceiveStatus::Closed);
  EXPECT_FALSE(receiver.receive().has_value());
}

TEST(Channel, ValuesLeftBehindByTheSenderAreStillDelivered) {
  auto [sender, receiver] = make_channel<int>();
  sender.send(7);
  { auto gone = std::move(sender); }
  EXPECT_EQ(receiver.receive(), std::optional<int>(7));
  EXPECT_EQ(receiver.receive_for(1s).status, ReceiveStatus::Closed);
}

TEST(Channel, SendAfterTheReceiverIsGoneDoesNothing) {
  auto [sender, receiver] = make_channel<int>();
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send(1));
}

TEST(Channel, BlockingReceiveWakesForAValueFromAnotherThread) {
  auto [sender, receiver] = make_channel<int>();
  std::thread producer([&sender] {
    for (int i = 0; i < 100; ++i) sender.send(i);
  });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(receiver.receive(), std::optional<int>(i));
  producer.join();
}

TEST(Channel, ReceiveWithDeadlineWakesWhenTheSenderGoes) {
  auto [sender, receiver] = make_channel<int>();
  std::thread closer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(10ms);
    auto gone = std::move(s);
  });
  EXPECT_EQ(receiver.receive_for(60s).status, ReceiveStatus::Closed);
  closer.join();
}

// A full channel makes the sender wait: at no moment does it hold more than its bound, counted
// in values or in bytes, and every value arrives in order.
TEST(BoundedChannel, TheSenderWaitsWhileTheChannelIsFull) {
  struct Case {
    ChannelBound bound;
    size_t value_size;
    size_t most_queued;
  };
  const Case cases[] = {
      {{.values = 4}, 10, 4},
      {{.bytes = 1000}, 100, 10},
      {{.values = 8, .bytes = 1000}, 300, 3},
  };
  constexpr size_t VALUES = 200;
  for (const Case& c : cases) {
    auto [sender, receiver] = make_channel<std::vector<uint8_t>>(c.bound);
    std::atomic<size_t> sent{0};
    std::thread producer([&, s = std::move(sender)]() mutable {
      for (size_t i = 0; i < VALUES; ++i) {
        ASSERT_TRUE(s.send(std::vector<uint8_t>(c.value_size, static_cast<uint8_t>(i))));
        sent.fetch_add(1);
      }
    });
    // The producer fills the channel before anything is taken.
    while (sent.load() < c.most_queued) std::this_thread::yield();
    for (size_t taken = 0; taken < VALUES; ++taken) {
      EXPECT_LE(sent.load(), taken + c.most_queued) << c.value_size;
      const auto value = receiver.receive();
      ASSERT_TRUE(value.has_value());
      ASSERT_EQ(value->size(), c.value_size);
      EXPECT_EQ((*value)[0], static_cast<uint8_t>(taken));
    }
    producer.join();
    EXPECT_EQ(receiver.receive_for(0ns).status, ReceiveStatus::Closed);
  }
}

TEST(BoundedChannel, AValueLargerThanTheByteBoundStillGoesIntoAnEmptyChannel) {
  auto [sender, receiver] = make_channel<std::vector<uint8_t>>({.bytes = 100});
  EXPECT_TRUE(sender.send(std::vector<uint8_t>(500, 1)));
  auto waiting =
      std::async(std::launch::async, [&sender] { return sender.send(std::vector<uint8_t>(1, 2)); });
  // Only once the large value is taken is there room for the next.
  EXPECT_EQ(receiver.receive()->size(), 500u);
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(receiver.receive()->size(), 1u);
}

TEST(BoundedChannel, AWaitingSenderGivesUpWhenTheReceiverGoes) {
  auto [sender, receiver] = make_channel<int>({.values = 1});
  ASSERT_TRUE(sender.send(1));
  auto waiting = std::async(std::launch::async, [&sender] { return sender.send(2); });
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(waiting.get());
}

}  // namespace
}  // namespace ovelt

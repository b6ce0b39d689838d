#include "util/channel.h"

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
}  // namespace ovelt

#include <gtest/gtest.h>

#include <future>

#include "sim/sim.h"
#include "util/channel.h"

namespace ovelt {
namespace {

using namespace std::chrono_literals;
using base::make_channel;
using base::ReceiveStatus;

// A deadline wait ends when the simulated clock passes the deadline, whatever the real time.
TEST(ChannelClock, VirtualTimeEndsADeadlineWait) {
  sim::use_virtual_clock(true);
  auto [sender, receiver] = make_channel<int>();
  auto waiting = std::async(std::launch::async, [&receiver] { return receiver.receive_for(115s); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  sim::advance_clock(116s);
  EXPECT_EQ(waiting.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(waiting.get().status, ReceiveStatus::TimedOut);
  sim::use_virtual_clock(false);
}

}  // namespace
}  // namespace ovelt

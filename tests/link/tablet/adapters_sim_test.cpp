// The three-call rule of the adapter list, over the simulated adapters.
#include <gtest/gtest.h>

#include "sim/sim_net.h"
#include "tablet/discovery.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

using platform::AdapterRecord;
using platform::IpAddress;

class SimAdapters : public testing::Test {
 protected:
  void SetUp() override {
    sim::set_adapters(std::vector<AdapterRecord>{{true, {{IpAddress::v4(10, 213, 0, 1), 24}}}});
    sim::clear_adapter_calls();
  }
  void TearDown() override {
    sim::set_adapters(std::nullopt);
    sim::script_adapter_results({});
  }
};

TEST_F(SimAdapters, FirstCallWithSixteenKilobytes) {
  const auto adapters = list_adapters();
  ASSERT_EQ(adapters.size(), 1u);
  const auto calls = sim::adapter_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, 0xEu);
  EXPECT_EQ(calls[0].size, 16384u);
  // 16384 / 8 + 1 = 2049 words of eight bytes: the extra word covers a size that is not a multiple
  // of eight.
  EXPECT_EQ(calls[0].words, 16384u / 8 + 1);
}

TEST_F(SimAdapters, FailedCallsGrowTheBufferToTheSizeLeft) {
  // A list larger than the first buffer: the call itself asks for more.
  std::vector<AdapterRecord> many;
  for (uint8_t i = 0; i < 200; ++i) {
    AdapterRecord record{true, {}};
    for (uint8_t j = 0; j < 5; ++j) record.unicast.push_back({IpAddress::v4(10, i, j, 1), 24});
    many.push_back(record);
  }
  sim::set_adapters(many);
  const auto adapters = list_adapters();
  ASSERT_EQ(adapters.size(), 200u);
  const auto calls = sim::adapter_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_GT(calls[1].size, 16384u);
  EXPECT_EQ(calls[1].words, calls[1].size / 8 + 1);
  EXPECT_EQ(directed_broadcasts(adapters).front(), IpAddress::v4(10, 0, 0, 255));
}

TEST_F(SimAdapters, ThreeCallsAtMost) {
  // Two scripted failures leave the third call to succeed with the fixture's adapter.
  sim::script_adapter_results({122, 122});
  EXPECT_EQ(list_adapters().size(), 1u);
  EXPECT_EQ(sim::adapter_calls().size(), 3u);

  sim::clear_adapter_calls();
  // The third failure ends the attempts with an empty list, so the scripted 0 is never reached.
  sim::script_adapter_results({122, 122, 122, 0});
  EXPECT_TRUE(list_adapters().empty());
  EXPECT_EQ(sim::adapter_calls().size(), 3u);
}

}  // namespace
}  // namespace ovelt

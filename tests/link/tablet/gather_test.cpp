// The receiving half of a discovery pass, fed by loopback senders.
#include <atomic>
#include <thread>

#include "gather_fixture.h"
#include "support/result_assertions.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

using platform::IpAddress;

TEST_F(GatherReplies, NothingAnsweringGivesAnEmptyList) {
  const auto tablets = gather_replies(*socket_, READ_TIMEOUT);
  ASSERT_OK(tablets);
  EXPECT_TRUE(tablets->empty());
}

TEST_F(GatherReplies, FirstAcceptedReplyOfAnAddressWins) {
  send_from(1, "BRASTOLEMIN1\nid=aa\nfps=61");  // ignored: does not block a later reply
  send_from(1, "not a reply");
  send_from(1, "BRASTOLEMIN1\nid=bb\nport=7000");
  send_from(1, "BRASTOLEMIN1\nid=cc");  // same address again: ignored
  const auto tablets = gather_replies(*socket_, READ_TIMEOUT);
  ASSERT_OK(tablets);
  ASSERT_EQ(tablets->size(), 1u);
  EXPECT_EQ((*tablets)[0].id, "bb");
  EXPECT_EQ((*tablets)[0].ip, IpAddress::v4(127, 0, 0, 1));
  EXPECT_EQ((*tablets)[0].port, 7000u);
}

TEST_F(GatherReplies, ReplyOfExactlyTheBufferSizeIsRead) {
  std::string datagram = "BRASTOLEMIN1\nid=ab\nmodel=";
  datagram.resize(DISCOVERY_REPLY_LIMIT, 'm');
  send_from(1, datagram);
  const auto tablets = gather_replies(*socket_, READ_TIMEOUT);
  ASSERT_OK(tablets);
  ASSERT_EQ(tablets->size(), 1u);
  EXPECT_EQ((*tablets)[0].model, std::string(64, 'm'));
}

// Any host can send one: the pass goes on and keeps the replies before and after it.
TEST_F(GatherReplies, DatagramLongerThanTheBufferIsPassedOver) {
  send_from(1, "BRASTOLEMIN1\nid=ab");
  std::string datagram = "BRASTOLEMIN1\nid=cd\nmodel=";
  datagram.resize(600, 'm');
  send_from(1, datagram);
  const auto tablets = gather_replies(*socket_, READ_TIMEOUT);
  ASSERT_OK(tablets);
  ASSERT_EQ(tablets->size(), 1u);
  EXPECT_EQ((*tablets)[0].id, "ab");
}

// Datagrams that keep coming do not hold the pass: it ends with what it gathered.
TEST_F(GatherReplies, DatagramsThatKeepComingDoNotHoldThePass) {
  send_from(1, "BRASTOLEMIN1\nid=ab");
  std::atomic<bool> done{false};
  std::thread keep_alive([&] {
    auto sender = platform::UdpSocket::bind({IpAddress::v4(127, 0, 0, 1), 0});
    if (!sender) return;
    const uint8_t byte = 'k';
    while (!done.load()) {
      (void)sender->send_to(std::span(&byte, 1), address_);
      std::this_thread::sleep_for(READ_TIMEOUT / 6);
    }
  });
  const auto tablets = gather_replies(*socket_, READ_TIMEOUT);
  done.store(true);
  keep_alive.join();
  ASSERT_OK(tablets);
  ASSERT_EQ(tablets->size(), 1u);
  EXPECT_EQ((*tablets)[0].id, "ab");
}

}  // namespace
}  // namespace ovelt

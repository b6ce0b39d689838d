// The receiving half of a discovery pass, fed by loopback senders.
#include "gather_fixture.h"
#include "support/result_assertions.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

using platform::IpAddress;

TEST_F(GatherReplies, NothingAnsweringGivesAnEmptyList) {
  const auto tablets = gather_replies(*socket_);
  ASSERT_OK(tablets);
  EXPECT_TRUE(tablets->empty());
}

TEST_F(GatherReplies, FirstAcceptedReplyOfAnAddressWins) {
  send_from(1, "BRASTOLEMIN1\nid=aa\nfps=61");  // ignored: does not block a later reply
  send_from(1, "not a reply");
  send_from(1, "BRASTOLEMIN1\nid=bb\nport=7000");
  send_from(1, "BRASTOLEMIN1\nid=cc");  // same address again: ignored
  const auto tablets = gather_replies(*socket_);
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
  const auto tablets = gather_replies(*socket_);
  ASSERT_OK(tablets);
  ASSERT_EQ(tablets->size(), 1u);
  EXPECT_EQ((*tablets)[0].model, std::string(64, 'm'));
}

TEST_F(GatherReplies, DatagramLongerThanTheBufferEndsThePassWithAnError) {
  send_from(1, "BRASTOLEMIN1\nid=ab");
  std::string datagram = "BRASTOLEMIN1\nid=cd\nmodel=";
  datagram.resize(DISCOVERY_REPLY_LIMIT + 1, 'm');
  send_from(1, datagram);
  const auto tablets = gather_replies(*socket_);
  ASSERT_FALSE(tablets.has_value());
  EXPECT_EQ(tablets.error().kind, ErrorKind::Other) << tablets.error().text;
}

}  // namespace
}  // namespace ovelt

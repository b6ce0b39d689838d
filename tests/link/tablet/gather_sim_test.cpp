// Replies from several addresses. Only the simulated build: under Wine a socket bound to
// 127.0.0.2 still sends from 127.0.0.1.
#include "gather_fixture.h"
#include "support/result_assertions.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

using platform::IpAddress;

TEST_F(GatherReplies, FirstAcceptedReplyOfEachAddressWins) {
  send_from(2, "BRASTOLEMIN1\nid=aa\nfps=61");  // ignored: does not block a later reply
  send_from(3, "not a reply");
  send_from(2, "BRASTOLEMIN1\nid=bb");
  send_from(2, "BRASTOLEMIN1\nid=cc");             // same address again: ignored
  send_from(3, "BRASTOLEMIN1\nid=bb\nport=7000");  // same id from another address: kept
  const auto tablets = gather_replies(*socket_, READ_TIMEOUT);
  ASSERT_OK(tablets);
  ASSERT_EQ(tablets->size(), 2u);
  EXPECT_EQ((*tablets)[0].id, "bb");
  EXPECT_EQ((*tablets)[0].ip, IpAddress::v4(127, 0, 0, 2));
  EXPECT_EQ((*tablets)[0].port, 5000u);
  EXPECT_EQ((*tablets)[1].id, "bb");
  EXPECT_EQ((*tablets)[1].ip, IpAddress::v4(127, 0, 0, 3));
  EXPECT_EQ((*tablets)[1].port, 7000u);
}

}  // namespace
}  // namespace ovelt

#include <gtest/gtest.h>

#include <chrono>

#include "known_answers.h"
#include "pair/secure_link.h"
#include "platform/random.h"
#include "sim/sim_net.h"
#include "support/loopback.h"
#include "support/result_assertions.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

using testkit::answer_bytes;
using testkit::answer_key;
using testkit::answer_scalar;
using testkit::ReplayPeer;

// The socket of a link as the system holds it: no read time-out (the link reader waits for the
// tablet as long as it takes), no-delay, and the 5 s write time-out.
TEST(LinkSocket, SuccessfulLinkHasNoReadTimeOutNoDelayAndTheWriteTimeOut) {
  std::vector<uint8_t> tablet = answer_bytes("transcripts.link.tablet_to_pc[0]");
  const auto confirmation = answer_bytes("transcripts.link.tablet_to_pc[1]");
  tablet.insert(tablet.end(), confirmation.begin(), confirmation.end());
  ReplayPeer peer({ReplayPeer::expect(135), ReplayPeer::send(tablet), ReplayPeer::expect(32),
                   ReplayPeer::expect_end()});
  TabletInfo info;
  info.ip = testkit::loopback_ip();
  info.port = peer.port();
  platform::script_random_bytes(answer_bytes("key_schedule.pc_ephemeral_scalar"));
  auto connection = open_secure_link(info, answer_scalar("key_schedule.pc_scalar"),
                                     answer_key("key_schedule.tablet_public_key"));
  platform::clear_random_script();
  ASSERT_OK(connection);
  const sim::TcpOptions options = sim::tcp_options(connection->socket);
  EXPECT_TRUE(options.no_delay);
  EXPECT_EQ(options.read_timeout, std::nullopt);
  EXPECT_EQ(options.write_timeout, std::chrono::seconds(5));
  // The link reader's duplicate shares them.
  auto duplicate = connection->socket.duplicate();
  ASSERT_OK(duplicate);
  EXPECT_EQ(sim::tcp_options(*duplicate).read_timeout, std::nullopt);
  connection->socket.close();
}

}  // namespace
}  // namespace ovelt

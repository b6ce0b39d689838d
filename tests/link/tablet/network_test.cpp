// Discovery, pairing, the link and records with the tablet emulator on another host. It runs
// only inside the network namespaces that netns_test.sh makes, which tell it where the tablet
// is; elsewhere it is skipped, so that no probe ever leaves the machine's own network.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "pair/identity.h"
#include "pair/pairing.h"
#include "pair/records.h"
#include "pair/secure_link.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/result_assertions.h"
#include "support/test_env.h"
#include "support/test_network.h"
#include "tablet/discovery.h"
#include "util/hex.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// What the tablet emulator shows: the code it wrote to its file.
std::optional<PairCode> read_shown_code(const std::string& path) {
  for (int i = 0; i < 400; ++i) {
    if (const auto text = platform::read_file(path); text && text->size() >= 6) {
      return parse_typed_code(*text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

TEST(TabletNetwork, DiscoverPairLinkAndExchangeRecords) {
  const auto tablet_text = platform::env_var("OVELT_NETNS_TABLET");
  if (!tablet_text) {
    GTEST_SKIP() << "runs inside the network namespaces that tests/link/tablet/netns_test.sh makes";
  }
  // Probes are broadcast: only where every address is loopback or on the test's own subnet.
  ASSERT_TRUE(testkit::inside_test_network());
  const std::string code_file = platform::env_var("OVELT_NETNS_CODE_FILE").value_or("");
  const auto tablet_ip = platform::parse_ipv4(*tablet_text);
  ASSERT_TRUE(tablet_ip.has_value());

  // Discovery: the limited and the directed broadcast both reach the tablet, which answers
  // each; its address is listed once.
  const auto found = discover_tablets(std::chrono::milliseconds(800));
  ASSERT_OK(found);
  ASSERT_EQ(found->size(), 1u);
  const TabletInfo tablet = found->front();
  EXPECT_EQ(tablet.ip, *tablet_ip);
  EXPECT_EQ(tablet.model, "Netns Tablet");
  EXPECT_EQ(tablet.best_width, 1920u);
  EXPECT_EQ(tablet.best_height, 1200u);
  EXPECT_EQ(tablet.fps, 30u);
  EXPECT_EQ(tablet.port, 5000u);
  EXPECT_TRUE(filter_tablets(tablet, *tablet_text, {}));

  // Pairing with the code the tablet shows, saved in a settings folder of the test.
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  auto identity = load_identity_state();
  ASSERT_OK(identity);
  std::vector<bool> flags;
  const auto key = pair_tablet(tablet, "NETNS-PC", identity->secret, [&](bool wrong) {
    flags.push_back(wrong);
    return read_shown_code(code_file);
  });
  ASSERT_OK(key);
  EXPECT_EQ(flags, std::vector<bool>{false});
  EXPECT_EQ(tablet_id(*key), tablet.id);
  ASSERT_TRUE(save_paired_tablet(*identity, *key).has_value());

  // The link, on a new connection, with the stored key.
  const auto stored = find_paired_key(identity->paired, tablet.id);
  ASSERT_TRUE(stored.has_value());
  auto connection = open_secure_link(tablet, identity->secret, *stored);
  ASSERT_OK(connection);
  for (const auto& hex : split(platform::env_var("OVELT_NETNS_PC_RECORDS").value_or(""), ',')) {
    const auto payload = decode_hex(hex);
    ASSERT_TRUE(payload.has_value());
    ASSERT_TRUE(write_record(connection->link.send, connection->socket, *payload).has_value());
  }
  auto duplicate = connection->socket.duplicate();
  ASSERT_TRUE(duplicate.has_value());
  SocketReader reader(std::move(*duplicate));
  for (const auto& hex : split(platform::env_var("OVELT_NETNS_TABLET_RECORDS").value_or(""), ',')) {
    const auto payload = read_record(connection->link.receive, reader);
    ASSERT_OK(payload);
    ASSERT_TRUE(payload->has_value());
    EXPECT_EQ(hex_string(**payload), hex);
  }
  ASSERT_TRUE(connection->socket.shutdown_both().has_value());
}

// Run by hostile_netns_test.sh: the PC host has no default route, and a hostile host sends an
// oversized datagram, the paired tablet's id from its own address and a datagram every 0.2 s.
TEST(HostileNetwork, ThePairedTabletIsFoundAndLinkedBesideAnImpostor) {
  const auto hostile_text = platform::env_var("OVELT_NETNS_HOSTILE");
  const auto tablet_text = platform::env_var("OVELT_NETNS_TABLET");
  if (!hostile_text || !tablet_text) {
    GTEST_SKIP() << "runs inside the network namespaces that hostile_netns_test.sh makes";
  }
  ASSERT_TRUE(testkit::inside_test_network());
  const std::string code_file = platform::env_var("OVELT_NETNS_CODE_FILE").value_or("");

  // The limited broadcast cannot be sent from here (no default route)...
  {
    auto socket = platform::UdpSocket::bind({platform::IpAddress::v4(0, 0, 0, 0), 0});
    ASSERT_OK(socket);
    ASSERT_TRUE(socket->set_broadcast(true).has_value());
    EXPECT_FALSE(socket
                     ->send_to(bytes_of(DISCOVERY_PROBE),
                               {platform::IpAddress::v4(255, 255, 255, 255), DISCOVERY_PORT})
                     .has_value());
  }
  // ...the directed one reaches both hosts, and the pass ends with both replies although
  // datagrams keep coming.
  const auto found = discover_tablets(std::chrono::milliseconds(800));
  ASSERT_OK(found);
  const auto at = [&](const std::string& address) {
    return std::find_if(found->begin(), found->end(), [&](const TabletInfo& t) {
      return platform::ip_address_text(t.ip) == address;
    });
  };
  const auto real = at(*tablet_text);
  const auto impostor = at(*hostile_text);
  ASSERT_NE(real, found->end());
  ASSERT_NE(impostor, found->end());
  EXPECT_EQ(impostor->id, real->id);
  EXPECT_EQ(impostor->model, "Impostor");

  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  auto identity = load_identity_state();
  ASSERT_OK(identity);
  const auto key = pair_tablet(*real, "NETNS-PC", identity->secret,
                               [&](bool) { return read_shown_code(code_file); });
  ASSERT_OK(key);
  // The impostor cannot link with the paired key; the real tablet can.
  const auto refused = open_secure_link(*impostor, identity->secret, *key);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::PermissionDenied) << refused.error().text;
  auto connection = open_secure_link(*real, identity->secret, *key);
  ASSERT_OK(connection);
  ASSERT_TRUE(connection->socket.shutdown_both().has_value());
}

}  // namespace
}  // namespace ovelt

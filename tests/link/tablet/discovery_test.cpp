/*
 * Checks the parts of discovery that work on plain values: reading a tablet's reply, writing and
 * reading IP addresses, filtering tablets and working out which broadcast addresses get a probe.
 * Most tests run a table of cases, where an empty optional or a false flag means that the input
 * must be refused. Reply texts pass through the helpers reply and parse, which add the header line
 * and a fixed sender address. No test here sends a datagram; the last one lists the adapters of
 * the system it runs on.
 */
#include "tablet/discovery.h"

#include <gtest/gtest.h>

namespace ovelt {

using namespace ovelt::link;

namespace {

using platform::IpAddress;

// The text of a reply carries no address: the tablet's ip is the sender's, which parse_reply is
// given separately.
const IpAddress FROM = IpAddress::v4(192, 168, 1, 40);

// Hands over a view of the text's bytes without copying them, so the text must live until the call
// returns. A temporary from reply() does.
std::optional<TabletInfo> parse(std::string_view text) {
  return parse_reply(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), FROM);
}

std::string reply(std::string_view lines) { return "BRASTOLEMIN1\n" + std::string(lines); }

// The id is the one required field; a missing field takes the value expected here.
TEST(DiscoveryReply, DefaultsOfAReplyWithOnlyAnId) {
  const auto tablet = parse(reply("id=ab12"));
  ASSERT_TRUE(tablet.has_value());
  EXPECT_EQ(tablet->id, "ab12");
  EXPECT_EQ(tablet->model, "?");
  EXPECT_EQ(tablet->best_width, 1280u);
  EXPECT_EQ(tablet->best_height, 800u);
  EXPECT_EQ(tablet->fps, 60u);
  EXPECT_EQ(tablet->port, 5000u);
  EXPECT_EQ(tablet->ip, FROM);
}

// Shows CRLF line ends, a value split from its key at the first '=' only, one leading plus sign
// and port 0 as a valid number.
TEST(DiscoveryReply, AllFields) {
  const auto tablet = parse(
      "BRASTOLEMIN1\r\nid=00AAbb\r\nmodel=Tab S9=plus\r\nbest=1920x1200\r\nfps=+30\r\nport=0\r\n");
  ASSERT_TRUE(tablet.has_value());
  EXPECT_EQ(tablet->id, "00AAbb");
  EXPECT_EQ(tablet->model, "Tab S9=plus");
  EXPECT_EQ(tablet->best_width, 1920u);
  EXPECT_EQ(tablet->best_height, 1200u);
  EXPECT_EQ(tablet->fps, 30u);
  EXPECT_EQ(tablet->port, 0u);
}

TEST(DiscoveryReply, AcceptedAndIgnoredReplies) {
  const std::string id32(32, 'f');
  struct Case {
    std::string text;
    std::optional<std::string> id;  // nothing: the reply is ignored
  };
  // An id is 1 to 32 hex digits. A malformed id line is passed over, so "1234" survives a later
  // "xyz" or 33 digits, but a later empty id replaces it and the reply is ignored. Of two valid
  // ids the last counts. Keys are case-sensitive: "Fps=7" would be out of range if it were read as
  // fps. Unknown keys and lines without '=' are skipped, while the header must match exactly.
  const Case cases[] = {
      {"", std::nullopt},
      {"BRASTOLEMIN1", std::nullopt},
      {"BRASTOLEMIN1\n", std::nullopt},
      {reply("id=xyz\nmodel=m"), std::nullopt},
      {reply("id=" + id32), id32},
      {reply("id=" + id32 + "f"), std::nullopt},
      {reply("id=1234\nid=" + id32 + "0"), "1234"},
      {reply("id=1234\nid=xyz"), "1234"},
      {reply("id=1234\nid="), std::nullopt},
      {reply("id=12 34"), std::nullopt},
      {reply("ID=ab\nFps=7\nname=x\nfps\nid=cd"), "cd"},
      {reply("id=ab\nid=cd"), "cd"},
      {" BRASTOLEMIN1\nid=ab", std::nullopt},
      {"brastolemin1\nid=ab", std::nullopt},
      {"BRASTOLEMIN1 \nid=ab", std::nullopt},
      {"BRASTOLEMIN1x\nid=ab", std::nullopt},
      {"BRASTOLEMIN1\rid=ab", std::nullopt},
      {"BRASTOLEMIN1\r\nid=ab\r\n", "ab"},
      {"BRASTOLEMIN?\nid=ab", std::nullopt},
      // A CR that no LF follows stays in the value.
      {reply("id=ab\nfps=30\r"), std::nullopt},
      {reply("id=ab\r"), std::nullopt},
      {reply("id=ab\nfps=30\r\n"), "ab"},
  };
  for (const Case& c : cases) {
    const auto tablet = parse(c.text);
    ASSERT_EQ(tablet.has_value(), c.id.has_value()) << c.text;
    if (tablet) {
      // The assertion above has matched the two optionals, so c.id holds a value here.
      EXPECT_EQ(tablet->id, *c.id) << c.text;
    }
  }
}

TEST(DiscoveryReply, NumberFields) {
  struct Case {
    std::string line;
    bool accepted;
    uint32_t value;  // fps, port or best width
  };
  // The range is 15 to 60, both included. One plus sign and leading zeros are accepted, spaces are
  // not. Unlike a malformed id line, a bad number makes the whole reply ignored. The twenty-digit
  // value does not fit in 64 bits and must be refused, not wrapped.
  const Case fps[] = {{"fps=15", true, 15},
                      {"fps=60", true, 60},
                      {"fps=+30", true, 30},
                      {"fps=030", true, 30},
                      {"fps=14", false, 0},
                      {"fps=61", false, 0},
                      {"fps=", false, 0},
                      {"fps=+", false, 0},
                      {"fps=-30", false, 0},
                      {"fps= 30", false, 0},
                      {"fps=++30", false, 0},
                      {"fps=30 ", false, 0},
                      {"fps=99999999999999999999", false, 0}};
  for (const Case& c : fps) {
    const auto tablet = parse(reply("id=ab\n" + c.line));
    ASSERT_EQ(tablet.has_value(), c.accepted) << c.line;
    if (tablet) {
      EXPECT_EQ(tablet->fps, c.value) << c.line;
    }
  }
  // 65536 cut to 16 bits and 4294967296 cut to 32 bits would both become 0, which is an accepted
  // port, so the range must be checked before the value is narrowed.
  const Case ports[] = {{"port=0", true, 0},           {"port=65535", true, 65535},
                        {"port=+080", true, 80},       {"port=65536", false, 0},
                        {"port=4294967296", false, 0}, {"port=x", false, 0}};
  for (const Case& c : ports) {
    const auto tablet = parse(reply("id=ab\n" + c.line));
    ASSERT_EQ(tablet.has_value(), c.accepted) << c.line;
    if (tablet) {
      EXPECT_EQ(tablet->port, c.value) << c.line;
    }
  }
}

TEST(DiscoveryReply, PreferredSize) {
  struct Case {
    std::string value;
    std::optional<std::pair<uint32_t, uint32_t>> size;
  };
  // Both sides must be even, with 7680x4320 as the largest size. The refused 470, 478, 7682 and
  // 4322 are even, so only the range can refuse them; 1921 and 801 are in range, so only their
  // oddness can.
  const Case cases[] = {
      {"1920x1200", std::pair{1920u, 1200u}},
      {"7680x4320", std::pair{7680u, 4320u}},
      {"480x480", std::pair{480u, 480u}},
      {"+1920x+01200", std::pair{1920u, 1200u}},
      {"1921x1200", std::nullopt},
      {"1920X1200", std::nullopt},
      {"1920x1200x", std::nullopt},
      {"x800", std::nullopt},
      {"470x800", std::nullopt},
      {"7682x800", std::nullopt},
      {"1920x4322", std::nullopt},
      {"1920x478", std::nullopt},
      {"1920x801", std::nullopt},
      {"1920", std::nullopt},
      {"", std::nullopt},
      {"1920 x1200", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto tablet = parse(reply("id=ab\nbest=" + c.value));
    ASSERT_EQ(tablet.has_value(), c.size.has_value()) << c.value;
    if (tablet) {
      EXPECT_EQ(tablet->best_width, c.size->first) << c.value;
      EXPECT_EQ(tablet->best_height, c.size->second) << c.value;
    }
  }
}

// The model is kept as sent, spaces included, and may be empty.
TEST(DiscoveryReply, ModelText) {
  EXPECT_EQ(parse(reply("id=ab\nmodel="))->model, "");
  EXPECT_EQ(parse(reply("id=ab\nmodel= Tab  "))->model, " Tab  ");
  std::string seventy;
  // 70 characters are 140 bytes. The limit of 64 counts characters, so 128 bytes remain and no
  // two-byte sequence is cut in half.
  for (int i = 0; i < 70; ++i) seventy += "\xc3\xa7";  // ç, two bytes each
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "\xc3\xa7";
  EXPECT_EQ(parse(reply("id=ab\nmodel=" + seventy))->model, sixty_four);
  // Invalid bytes become U+FFFD, and count as one character each.
  EXPECT_EQ(parse(reply("id=ab\nmodel=a\xff"
                        "b"))
                ->model,
            "a\xef\xbf\xbd"
            "b");
  // A repeated model line replaces the earlier one, whether it stands before or after the id.
  EXPECT_EQ(parse(reply("model=first\nid=ab\nmodel=second"))->model, "second");
}

TEST(IpText, StandardForms) {
  struct Case {
    IpAddress ip;
    const char* text;
  };
  // Writes the groups high byte first: 0x2001 becomes 0x20, 0x01. It takes at most eight groups,
  // which fill the 16 bytes; nothing checks the count.
  auto v6 = [](std::initializer_list<uint16_t> groups) {
    std::array<uint8_t, 16> bytes{};
    size_t i = 0;
    for (const uint16_t g : groups) {
      bytes[i++] = static_cast<uint8_t>(g >> 8);
      bytes[i++] = static_cast<uint8_t>(g);
    }
    return IpAddress::v6(bytes);
  };
  // The longest run of zero groups becomes "::", and the first one when two are equally long:
  // 2001:db8:0:0:1:0:0:1 gives 2001:db8::1:0:0:1. A single zero group stays "0", hex digits are
  // lower case, and an IPv4-mapped address ends in dotted form.
  const Case cases[] = {
      {IpAddress::v4(192, 168, 1, 5), "192.168.1.5"},
      {IpAddress::v4(0, 0, 0, 0), "0.0.0.0"},
      {IpAddress::v4(255, 255, 255, 255), "255.255.255.255"},
      {v6({0, 0, 0, 0, 0, 0, 0, 0}), "::"},
      {v6({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
      {v6({0xfe80, 0, 0, 0, 0, 0, 0, 1}), "fe80::1"},
      {v6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1"},
      {v6({0x2001, 0, 0, 1, 0, 0, 0, 1}), "2001:0:0:1::1"},
      {v6({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), "2001:db8:0:1:1:1:1:1"},
      {v6({1, 2, 3, 4, 5, 6, 7, 0}), "1:2:3:4:5:6:7:0"},
      {v6({0xABCD, 0, 0, 0, 0, 0, 0, 0}), "abcd::"},
      {v6({0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}), "::ffff:1.2.3.4"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ip_address_text(c.ip), c.text);
}

TEST(IpText, ParseIpv4) {
  EXPECT_EQ(platform::parse_ipv4("10.213.0.2"), IpAddress::v4(10, 213, 0, 2));
  // Exactly four decimal parts up to 255 are taken, without spaces or a leading zero: "010" is
  // refused rather than read as 10 or as octal 8.
  for (const char* bad : {"", "10.213.0", "10.213.0.2.1", "010.0.0.1", "256.0.0.1", "1.2.3.4 ",
                          "1..2.3", "a.b.c.d"}) {
    EXPECT_EQ(platform::parse_ipv4(bad), std::nullopt) << bad;
  }
}

TEST(FilterTablets, IpOptionAndSkipList) {
  TabletInfo a;
  a.ip = IpAddress::v4(10, 0, 0, 7);
  TabletInfo b;
  b.ip = IpAddress::v4(10, 0, 0, 8);
  const std::vector<IpAddress> none;
  EXPECT_TRUE(filter_tablets(a, std::nullopt, none));
  EXPECT_TRUE(filter_tablets(b, std::nullopt, none));
  EXPECT_TRUE(filter_tablets(a, "10.0.0.7", none));
  EXPECT_FALSE(filter_tablets(b, "10.0.0.7", none));
  // The option has to be spelled exactly as the address is written in its standard form; another
  // spelling of the same address does not match. An empty option matches no tablet, unlike an
  // absent one, which lets them through.
  for (const char* option : {"010.000.000.007", " 10.0.0.7", "10.0.0.7 ", "10.0.0.07", ""}) {
    EXPECT_FALSE(filter_tablets(a, std::string(option), none)) << option;
  }
  // The skip list wins even over an option that names the same address.
  const std::vector<IpAddress> skip = {IpAddress::v4(10, 0, 0, 7)};
  EXPECT_FALSE(filter_tablets(a, std::nullopt, skip));
  EXPECT_FALSE(filter_tablets(a, "10.0.0.7", skip));
  EXPECT_TRUE(filter_tablets(b, std::nullopt, skip));
  // The same bytes in the other family are another address.
  std::array<uint8_t, 16> bytes{};
  bytes[0] = 10;
  bytes[3] = 7;
  EXPECT_TRUE(filter_tablets(a, std::nullopt, {IpAddress::v6(bytes)}));
  TabletInfo c;
  c.ip =
      IpAddress::v6(std::array<uint8_t, 16>{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_TRUE(filter_tablets(c, "fe80::1", none));
  EXPECT_FALSE(filter_tablets(c, "fe80:0::1", none));
}

TEST(DirectedBroadcasts, AddressesThatGetAProbe) {
  using platform::AdapterRecord;
  using platform::UnicastAddress;
  const std::vector<AdapterRecord> adapters = {
      {false, {{IpAddress::v4(10, 9, 8, 7), 24}}},
      {true,
       {{IpAddress::v4(127, 0, 0, 1), 8},
        {IpAddress::v4(192, 168, 1, 23), 24},
        {IpAddress::v4(192, 168, 1, 99), 24},
        {IpAddress::v4(10, 1, 2, 3), 31},
        {IpAddress::v4(10, 1, 2, 4), 32},
        {IpAddress::v4(10, 1, 2, 5), 0}}},
      {true,
       {{IpAddress::v4(172, 16, 5, 4), 12},
        {IpAddress::v4(10, 1, 2, 3), 1},
        {IpAddress::v4(10, 1, 2, 4), 30}}},
      {true, {}},
  };
  // The order of the adapters is kept, and two addresses in one subnet give the same broadcast
  // twice: duplicates are not removed.
  const std::vector<IpAddress> expected = {
      IpAddress::v4(192, 168, 1, 255), IpAddress::v4(192, 168, 1, 255),
      IpAddress::v4(172, 31, 255, 255), IpAddress::v4(127, 255, 255, 255),
      IpAddress::v4(10, 1, 2, 7)};
  EXPECT_EQ(directed_broadcasts(adapters), expected);
}

TEST(Adapters, TheLoopbackAdapterIsListed) {
  bool found = false;
  for (const auto& adapter : list_adapters()) {
    for (const auto& unicast : adapter.unicast) {
      if (unicast.address == IpAddress::v4(127, 0, 0, 1)) {
        found = true;
        EXPECT_TRUE(adapter.up);
        EXPECT_EQ(unicast.prefix_length, 8);
      }
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ovelt

#include "tablet/discovery.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/unicode.h"
#include "util/hex.h"
#include "util/lines.h"
#include "util/parse.h"

namespace ovelt::link {

using base::is_hex_digit;
using base::parse_unsigned;

namespace {

std::string first_characters(std::string_view text, size_t limit) {
  // Counting code points instead of bytes keeps the cut from splitting a multi-byte character.
  const std::u32string scalars = utf8_to_utf32(text);
  if (scalars.size() <= limit) return std::string(text);
  return utf32_to_utf8(std::u32string_view(scalars).substr(0, limit));
}

bool even_in(uint64_t value, uint64_t low, uint64_t high) {
  return value % 2 == 0 && value >= low && value <= high;
}

}  // namespace

std::optional<TabletInfo> parse_reply(std::span<const uint8_t> datagram,
                                      const platform::IpAddress& from) {
  // The lines, keys and values below are views into this string, so it has to outlive the loop.
  const std::string text =
      utf8_lossy(std::string_view(reinterpret_cast<const char*>(datagram.data()), datagram.size()));
  const std::vector<std::string_view> lines = base::split_lines(text);
  if (lines.empty() || lines.front() != DISCOVERY_REPLY_MAGIC) return std::nullopt;

  TabletInfo tablet;
  tablet.ip = from;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t eq = line.find('=');
    // Lines without '=' and unknown keys are passed over, so a reply may carry additional fields.
    // When a key repeats, the last accepted value stands.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    const std::string_view value = line.substr(eq + 1);
    if (key == "id") {
      // An unsuitable id is ignored here, whereas a bad port, best or fps refuses the whole reply.
      // A reply left without an id is refused after the loop.
      if (value.size() <= 32 && std::all_of(value.begin(), value.end(), is_hex_digit)) {
        tablet.id = std::string(value);
      }
    } else if (key == "model") {
      tablet.model = first_characters(value, MODEL_LIMIT);
    } else if (key == "port") {
      const auto port = parse_unsigned(value, 0xFFFF);
      if (!port) return std::nullopt;
      tablet.port = static_cast<uint16_t>(*port);
    } else if (key == "best") {
      // "1920x1200" gives 1920 and 1200; "1921x1200" is refused because the width is odd.
      const size_t x = value.find('x');
      if (x == std::string_view::npos) return std::nullopt;
      const auto width = parse_unsigned(value.substr(0, x), 0xFFFFFFFF);
      const auto height = parse_unsigned(value.substr(x + 1), 0xFFFFFFFF);
      if (!width || !height || !even_in(*width, 480, 7680) || !even_in(*height, 480, 4320)) {
        return std::nullopt;
      }
      tablet.best_width = static_cast<uint32_t>(*width);
      tablet.best_height = static_cast<uint32_t>(*height);
    } else if (key == "fps") {
      const auto fps = parse_unsigned(value, 0xFFFFFFFF);
      if (!fps || *fps < 15 || *fps > 60) return std::nullopt;
      tablet.fps = static_cast<uint32_t>(*fps);
    }
  }
  if (tablet.id.empty()) return std::nullopt;
  return tablet;
}

std::vector<platform::IpAddress> directed_broadcasts(
    const std::vector<platform::AdapterRecord>& adapters) {
  std::vector<platform::IpAddress> out;
  for (const auto& adapter : adapters) {
    if (!adapter.up) continue;
    for (const auto& unicast : adapter.unicast) {
      if (unicast.address.family != platform::IpAddress::Family::V4) continue;
      if (unicast.address.bytes[0] == 127) continue;
      const unsigned p = unicast.prefix_length;
      // Prefix 0 would shift a 32-bit value by 32, which is undefined, and prefixes 31 and 32
      // leave no separate broadcast address.
      if (p < 1 || p > 30) continue;
      const uint32_t host_bits = (uint32_t{1} << (32 - p)) - 1;
      out.push_back(platform::IpAddress::v4_from_value(unicast.address.v4_value() | host_bits));
    }
  }
  return out;
}

std::vector<platform::AdapterRecord> list_adapters() {
  uint32_t size = ADAPTER_BUFFER_SIZE;
  // 64-bit words give the adapter records suitable alignment, and the added word covers a size
  // that is not a multiple of 8: 16384 bytes take 2049 words.
  std::vector<uint64_t> words(size / 8 + 1, 0);
  for (int call = 0; call < 3; ++call) {
    if (platform::get_adapters_addresses(platform::ADAPTER_FLAGS_SKIP_ANYCAST_MULTICAST_DNS, words,
                                         size) == platform::ADAPTERS_SUCCESS) {
      return platform::adapter_records(words);
    }
    words.resize(size / 8 + 1, 0);
  }
  return {};
}

Result<std::vector<TabletInfo>> gather_replies(platform::UdpSocket& socket,
                                               std::chrono::nanoseconds read_timeout) {
  // Datagrams that keep coming must not hold the pass: it ends at its deadline in any case.
  const platform::Instant pass_ends =
      platform::monotonic_now() + DISCOVERY_PASS_READ_TIMEOUTS * read_timeout;
  std::vector<TabletInfo> tablets;
  std::array<uint8_t, DISCOVERY_REPLY_LIMIT> buffer{};
  while (true) {
    const auto left = pass_ends - platform::monotonic_now();
    // Below a millisecond a time-out would round to none, which means no limit.
    if (left < std::chrono::milliseconds(1)) return tablets;
    if (auto set =
            socket.set_receive_timeout(std::min<std::chrono::nanoseconds>(read_timeout, left));
        !set) {
      return fail(set.error());
    }
    auto datagram = socket.receive_from(buffer);
    if (!datagram) {
      const ErrorKind kind = datagram.error().kind;
      if (kind == ErrorKind::WouldBlock || kind == ErrorKind::TimedOut) return tablets;
      // Too long for a reply: any host can send one, so it is passed over like any other
      // datagram that is not a reply.
      if (platform::is_datagram_too_large(datagram.error())) continue;
      return fail(datagram.error());
    }
    const platform::IpAddress& from = datagram->from.ip;
    if (std::any_of(tablets.begin(), tablets.end(),
                    [&](const TabletInfo& known) { return known.ip == from; })) {
      continue;
    }
    if (auto tablet = parse_reply(std::span(buffer).first(datagram->size), from)) {
      tablets.push_back(std::move(*tablet));
    }
  }
}

Result<std::vector<TabletInfo>> discover_tablets(std::chrono::nanoseconds read_timeout) {
  auto socket = platform::UdpSocket::bind({platform::IpAddress::v4(0, 0, 0, 0), 0});
  if (!socket) return fail(socket.error());
  if (auto set = socket->set_broadcast(true); !set) return fail(set.error());
  if (auto set = socket->set_receive_timeout(read_timeout); !set) return fail(set.error());
  const auto probe =
      std::span(reinterpret_cast<const uint8_t*>(DISCOVERY_PROBE.data()), DISCOVERY_PROBE.size());
  // Without a default route the limited broadcast cannot be sent while the subnets' directed
  // broadcasts still reach the tablets: the pass fails only when no probe went out at all.
  auto first_sent =
      socket->send_to(probe, {platform::IpAddress::v4(255, 255, 255, 255), DISCOVERY_PORT});
  bool any_sent = first_sent.has_value();
  for (const auto& broadcast : directed_broadcasts(list_adapters())) {
    // A subnet that cannot be reached is left out; the others still get their probe.
    if (socket->send_to(probe, {broadcast, DISCOVERY_PORT})) any_sent = true;
  }
  if (!any_sent) return fail(first_sent.error());
  return gather_replies(*socket, read_timeout);
}

bool filter_tablets(const TabletInfo& tablet, const std::optional<std::string>& ip_option,
                    const std::vector<platform::IpAddress>& skip_list) {
  // The comparison is between texts, so the option has to be spelled just as ip_address_text
  // writes the address.
  if (ip_option && platform::ip_address_text(tablet.ip) != *ip_option) return false;
  return std::none_of(skip_list.begin(), skip_list.end(),
                      [&](const platform::IpAddress& skipped) { return skipped == tablet.ip; });
}

}  // namespace ovelt::link

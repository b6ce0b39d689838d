// Discovery: one pass sends the probe to the limited broadcast and to the directed broadcast of
// every subnet of the PC, and gathers the tablets' replies while they keep coming.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/net.h"

namespace ovelt::link {

inline constexpr std::string_view DISCOVERY_PROBE = "BRASTOLEMIN?";
inline constexpr std::string_view DISCOVERY_REPLY_MAGIC = "BRASTOLEMIN1";
inline constexpr uint16_t DISCOVERY_PORT = 5001;
inline constexpr size_t DISCOVERY_REPLY_LIMIT = 512;
inline constexpr size_t ADAPTER_BUFFER_SIZE = 16384;
inline constexpr size_t MODEL_LIMIT = 64;
// A pass gathers replies for at most this many receive time-outs in all.
inline constexpr int DISCOVERY_PASS_READ_TIMEOUTS = 2;

struct TabletInfo {
  std::string id;
  std::string model = "?";
  uint32_t best_width = 1280;
  uint32_t best_height = 800;
  uint32_t fps = 60;
  uint16_t port = 5000;
  platform::IpAddress ip;
};

// The tablet that a reply datagram from the address announces, or nothing when the datagram is
// not an acceptable reply.
std::optional<TabletInfo> parse_reply(std::span<const uint8_t> datagram,
                                      const platform::IpAddress& from);

// The directed broadcast of every IPv4 address of an adapter that is up, in order, leaving out
// loopback addresses and prefix lengths outside 1..30.
std::vector<platform::IpAddress> directed_broadcasts(
    const std::vector<platform::AdapterRecord>& adapters);

// The adapter list read anew, with at most three calls; an empty list when all three fail.
std::vector<platform::AdapterRecord> list_adapters();

// Receives replies on the socket until a receive times out after read_timeout or
// DISCOVERY_PASS_READ_TIMEOUTS read time-outs have passed in all, the first accepted reply of
// each address winning. A datagram too long for the buffer is passed over; any other receive
// failure is the result.
Result<std::vector<TabletInfo>> gather_replies(platform::UdpSocket& socket,
                                               std::chrono::nanoseconds read_timeout);

// One discovery pass with the receive time-out (greater than zero). A failed probe to the
// limited broadcast is the result only when no directed probe could be sent either.
Result<std::vector<TabletInfo>> discover_tablets(std::chrono::nanoseconds read_timeout);

// Whether the tablet stays: it matches the IP option as text (when there is one), and its
// address is not in the skip list.
bool filter_tablets(const TabletInfo& tablet, const std::optional<std::string>& ip_option,
                    const std::vector<platform::IpAddress>& skip_list);

}  // namespace ovelt::link

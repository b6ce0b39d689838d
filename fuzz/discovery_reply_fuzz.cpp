// A tablet's discovery reply: one datagram from any address. One of at most 512 bytes is
// parsed; a longer one is sent over loopback to a gathering socket, which must pass it over
// and still take the valid reply that follows it.
#include "fuzz_support.h"
#include "platform/unicode.h"
#include "tablet/discovery.h"

using namespace ovelt;

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The largest UDP payload over IPv4.
constexpr size_t LARGEST_DATAGRAM = 65507;

void gather_after_oversized(std::span<const uint8_t> datagram) {
  const auto loopback = platform::IpAddress::v4(127, 0, 0, 1);
  auto gatherer = platform::UdpSocket::bind({loopback, 0});
  auto sender = platform::UdpSocket::bind({loopback, 0});
  FUZZ_CHECK(gatherer && sender);
  const auto to = gatherer->local_address();
  FUZZ_CHECK(to.has_value());
  FUZZ_CHECK(sender->send_to(datagram, *to).has_value());
  const std::string_view reply = "BRASTOLEMIN1\nid=ab";
  FUZZ_CHECK(
      sender->send_to(std::span(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()), *to)
          .has_value());
  const auto tablets = link::gather_replies(*gatherer, std::chrono::milliseconds(50));
  FUZZ_CHECK(tablets.has_value());
  FUZZ_CHECK(tablets->size() == 1 && tablets->front().id == "ab");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > LARGEST_DATAGRAM) return 0;
  if (size > link::DISCOVERY_REPLY_LIMIT) {
    gather_after_oversized(std::span<const uint8_t>(data, size));
    return 0;
  }
  const auto from = platform::IpAddress::v4(10, 213, 0, 2);
  const auto tablet = link::parse_reply(std::span<const uint8_t>(data, size), from);
  if (!tablet) return 0;
  // What every accepted reply gives, whatever it said.
  FUZZ_CHECK(tablet->ip == from);
  FUZZ_CHECK(!tablet->id.empty() && tablet->id.size() <= 32);
  for (const char c : tablet->id) FUZZ_CHECK(is_hex(c));
  FUZZ_CHECK(is_valid_utf8(tablet->model));
  FUZZ_CHECK(utf8_to_utf32(tablet->model).size() <= link::MODEL_LIMIT);
  FUZZ_CHECK(tablet->best_width % 2 == 0 && tablet->best_width >= 480 &&
             tablet->best_width <= 7680);
  FUZZ_CHECK(tablet->best_height % 2 == 0 && tablet->best_height >= 480 &&
             tablet->best_height <= 4320);
  FUZZ_CHECK(tablet->fps >= 15 && tablet->fps <= 60);
  return 0;
}

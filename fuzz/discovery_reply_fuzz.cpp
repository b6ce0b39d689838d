// A tablet's discovery reply: one datagram of at most 512 bytes from any address.
#include "fuzz_support.h"
#include "platform/unicode.h"
#include "tablet/discovery.h"

using namespace ovelt;

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A longer datagram never reaches the parser: the receive into 512 bytes fails.
  if (size > link::DISCOVERY_REPLY_LIMIT) return 0;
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

#include "platform/net.h"

namespace ovelt::platform {
namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

std::string v4_text(const uint8_t* b) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += '.';
    out += std::to_string(b[i]);
  }
  return out;
}

// Leading zeros are dropped, but the last digit is written even when it is zero: 0x0db8 gives
// "db8" and 0 gives "0".
void append_group(std::string& out, uint16_t group) {
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (group >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out += HEX_DIGITS[digit];
      started = true;
    }
  }
}

}  // namespace

std::string ip_address_text(const IpAddress& ip) {
  if (ip.family == IpAddress::Family::V4) return v4_text(ip.bytes.data());
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) {
    groups[i] = static_cast<uint16_t>((ip.bytes[2 * i] << 8) | ip.bytes[2 * i + 1]);
  }
  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                      groups[4] == 0 && groups[5] == 0xFFFF;
  if (mapped) return "::ffff:" + v4_text(ip.bytes.data() + 12);
  // The longest run of zero groups (two or more), the first one when runs are equal.
  int best_start = -1;
  int best_length = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the earlier of two equal runs: 2001:db8:0:0:1:0:0:1 becomes
    // "2001:db8::1:0:0:1".
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  // A single zero group is written as "0", not shortened.
  if (best_length < 2) best_start = -1;
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += "::";
      // One less than the run, because the loop's own increment steps over its last group.
      i += best_length - 1;
      continue;
    }
    // After "::" no further colon is due.
    if (!out.empty() && out.back() != ':') out += ':';
    append_group(out, groups[i]);
  }
  return out;
}

std::optional<IpAddress> parse_ipv4(std::string_view text) {
  IpAddress ip;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const size_t start = pos;
    unsigned value = 0;
    // Stopping after three digits keeps value at 999 or less; a fourth digit then fails the dot
    // check or the final length check.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    const size_t digits = pos - start;
    // A leading zero is refused, so "01" fails while "0" passes.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    ip.bytes[static_cast<size_t>(part)] = static_cast<uint8_t>(value);
  }
  if (pos != text.size()) return std::nullopt;
  return ip;
}

std::optional<uint32_t> connect_failure(uint32_t so_error, bool in_failure_set,
                                        uint32_t not_connected) {
  if (so_error != 0) return so_error;
  if (in_failure_set) return not_connected;
  return std::nullopt;
}

Error connect_stopped_error() { return Error{ErrorKind::Interrupted, "durduruldu"}; }

}  // namespace ovelt::platform

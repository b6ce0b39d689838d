/*
 * Reads unsigned decimal text digit by digit against a limit; the sign and 32-bit variants rest on
 * the same loop.
 */
#include "util/parse.h"

namespace ovelt::base {

std::optional<uint64_t> parse_decimal(std::string_view digits, uint64_t max) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // value * 10 + digit > max, asked without overflowing.
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    // With max 255, "25" refuses a following 6, since 25 > (255 - 6) / 10 = 24, but takes a 5.
    value = value * 10 + digit;
  }
  return value;
}

std::optional<uint64_t> parse_unsigned(std::string_view text, uint64_t max) {
  // Drops one sign only: "++5" becomes "+5", which parse_decimal refuses.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parse_decimal(text, max);
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  const auto value = parse_unsigned(text, UINT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

}  // namespace ovelt::base

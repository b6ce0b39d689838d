// Unsigned decimal numbers in texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ovelt::base {

// One or more ASCII digits and nothing else; nothing when the number is larger than max.
std::optional<uint64_t> parse_decimal(std::string_view digits, uint64_t max);

// An optional "+", then one or more ASCII digits and nothing else; nothing when the number is
// larger than max.
std::optional<uint64_t> parse_unsigned(std::string_view text, uint64_t max);

// parse_unsigned for a 32-bit number.
std::optional<uint32_t> parse_u32(std::string_view text);

}  // namespace ovelt::base

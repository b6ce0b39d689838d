// Hexadecimal text of bytes, as the identity files write it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt::base {

// Two lower-case digits per byte, most significant first, nothing between the bytes.
std::string hex_string(std::span<const uint8_t> bytes);
void append_hex(std::span<const uint8_t> bytes, std::string& text);

// Whether the character is a hexadecimal digit of either case.
bool is_hex_digit(char c);

// The bytes that the text spells, two digits (either case) per byte; an empty text gives no
// bytes. Odd lengths and any character other than a hexadecimal digit fail.
std::optional<std::vector<uint8_t>> decode_hex(std::string_view text);

}  // namespace ovelt::base

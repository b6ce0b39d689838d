// UTF-8 / UTF-16 conversions used at the edges of the system calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt {

// UTF-16 units to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// UTF-16 units up to the first NUL (or all of them when there is none), decoded as above.
std::string utf16_until_nul(std::span<const char16_t> units);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 units as bytes, low byte first, without a terminator.
std::vector<uint8_t> utf16le(std::u16string_view units);

// Bytes to text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Unicode scalar values of valid UTF-8 text.
std::u32string utf8_to_utf32(std::string_view text);
std::string utf32_to_utf8(std::u32string_view text);

}  // namespace ovelt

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

// UTF-16 units to UTF-8 in which an unpaired surrogate is written like any other unit below
// 0x10000 (the form known as WTF-8), so that wtf8_to_utf16 gives back exactly these units.
std::string utf16_to_wtf8(std::u16string_view units);

// UTF-8, or its WTF-8 form, to UTF-16: as utf8_to_utf16, except that the three-byte form of a
// surrogate gives that unit instead of U+FFFD.
std::u16string wtf8_to_utf16(std::string_view text);

// UTF-16 units as bytes, low byte first, without a terminator.
std::vector<uint8_t> utf16le(std::u16string_view units);

// The UTF-16 units of bytes low byte first; an odd last byte is left out.
std::u16string utf16le_units(std::span<const uint8_t> bytes);

// Bytes to text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Whether the character has the Unicode White_Space property (U+0009 to U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);

// The UTF-8 text without the White_Space characters at its end, or at both ends (an invalid
// sequence is never white space).
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);

// Unicode scalar values of valid UTF-8 text.
std::u32string utf8_to_utf32(std::string_view text);
std::string utf32_to_utf8(std::u32string_view text);

}  // namespace ovelt

/*
 * Converts text between UTF-8, UTF-16 and UTF-32, and checks and trims UTF-8. The UTF-8 work rests
 * on two private routines: append_utf8 writes one code point and decode_utf8 reads one. The
 * decoding loops pass their index by reference, and decode_utf8 moves it at least one byte per
 * call, so they end even on malformed input. The lossy conversions turn each invalid piece into
 * U+FFFD, while is_valid_utf8 stops at the first. No state is kept between calls.
 */
#include "platform/unicode.h"

#include <cstdint>

namespace ovelt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The lead byte holds the top bits and each following byte six more: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at bytes[i]; advances i past it (or past the maximal invalid
// prefix, as the Unicode standard recommends) and returns nullopt for an invalid one. With
// surrogates allowed, the three-byte form of U+D800 to U+DFFF decodes too (WTF-8).
std::optional<char32_t> decode_utf8(std::string_view bytes, size_t& i,
                                    bool surrogates_allowed = false) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t need;
  char32_t cp;
  // Bounds for the first continuation byte only. The lead bytes E0 and F0 raise lo to refuse
  // overlong forms, ED lowers hi to keep surrogates out, and F4 lowers it to stop at U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED && !surrogates_allowed) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return std::nullopt;
  }
  ++i;
  for (size_t k = 0; k < need; ++k) {
    if (i >= bytes.size()) return std::nullopt;
    const uint8_t b = byte(i);
    // The offending byte is not consumed, so it starts the next sequence: E2 82 41 gives one
    // invalid result, then 'A'.
    if (b < lo || b > hi) return std::nullopt;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

// UTF-16 to UTF-8 with unpaired surrogates as U+FFFD, or (kept) as their own three bytes.
std::string utf16_to_8(std::u16string_view units, bool keep_surrogates) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      append_utf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF && !keep_surrogates) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::u16string utf8_to_16(std::string_view text, bool surrogates_allowed) {
  std::u16string out;
  // Enough for any input: no byte yields more than one unit, and four-byte sequences yield two.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = decode_utf8(text, i, surrogates_allowed).value_or(kReplacement);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view units) { return utf16_to_8(units, false); }

// Keeping unpaired surrogates lets wtf8_to_utf16 restore the exact units, even from ill-formed
// UTF-16.
std::string utf16_to_wtf8(std::u16string_view units) { return utf16_to_8(units, true); }

std::u16string utf8_to_utf16(std::string_view text) { return utf8_to_16(text, false); }

std::u16string wtf8_to_utf16(std::string_view text) { return utf8_to_16(text, true); }

// Without a NUL the whole span is converted, so a completely filled buffer is not read past its
// end.
std::string utf16_until_nul(std::span<const char16_t> units) {
  size_t n = 0;
  while (n < units.size() && units[n] != 0) ++n;
  return utf16_to_utf8(std::u16string_view(units.data(), n));
}

std::vector<uint8_t> utf16le(std::u16string_view units) {
  std::vector<uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

std::u16string utf16le_units(std::span<const uint8_t> bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // An odd last byte is dropped: three bytes give one unit.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  return units;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) append_utf8(out, decode_utf8(bytes, i).value_or(kReplacement));
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // Tests whether a value is present, not the value itself, so an encoded U+0000 counts as
    // valid.
    if (!decode_utf8(bytes, i)) return false;
  }
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Scans forward and remembers the end of the last character to keep; invalid bytes count as
// content. Text of white space alone gives an empty view. The result points into the caller's
// bytes, which must outlive it.
std::string_view trim_white_space_end(std::string_view text) {
  size_t end = 0;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = decode_utf8(text, i);
    if (!c || !is_white_space(*c)) end = i;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // Decoding advances a copy, so i still marks the start of the first character to keep when the
    // loop breaks.
    size_t next = i;
    const auto c = decode_utf8(text, next);
    if (!c || !is_white_space(*c)) break;
    i = next;
  }
  return trim_white_space_end(text.substr(i));
}

std::u32string utf8_to_utf32(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) out += decode_utf8(text, i).value_or(kReplacement);
  return out;
}

std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

}  // namespace ovelt

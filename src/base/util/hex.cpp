/*
 * Turns bytes into lower-case hex text and back, with one digit lookup serving both the decoder
 * and the digit test.
 */
#include "util/hex.h"

namespace ovelt::base {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_hex_digit(char c) { return digit_value(c) >= 0; }

void append_hex(std::span<const uint8_t> bytes, std::string& text) {
  static const char digits[] = "0123456789abcdef";
  text.reserve(text.size() + 2 * bytes.size());
  for (const uint8_t b : bytes) {
    // High half first: 0xA7 gives "a7".
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
}

std::string hex_string(std::span<const uint8_t> bytes) {
  std::string text;
  append_hex(bytes, text);
  return text;
}

std::optional<std::vector<uint8_t>> decode_hex(std::string_view text) {
  // Tested first, so that text[i + 1] in the loop is within the text.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit_value(text[i]);
    const int low = digit_value(text[i + 1]);
    // One bad digit drops the bytes decoded so far as well; "a7" gives 10 * 16 + 7 = 167.
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace ovelt::base

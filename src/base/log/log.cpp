#include "log/log.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "settings/settings_dir.h"

namespace ovelt::base {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_byte_escape(std::string& line, unsigned char byte) {
  line += "\\x";
  line += HEX_DIGITS[byte >> 4];
  line += HEX_DIGITS[byte & 0xF];
}

// Characters that end a line or reorder its text for a reader of the log: C1 controls (U+0085
// is a line end to some tools), the line and paragraph separators and the bidirectional
// controls.
bool moves_text(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The length of the UTF-8 sequence that the lead byte starts, 0 for a byte that starts none.
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string format_log_line(uint64_t elapsed_ms, std::string_view message) {
  std::string number = std::to_string(elapsed_ms);
  std::string line;
  if (number.size() < 7) line.assign(7 - number.size(), ' ');
  line += number;
  line += ' ';
  // Messages carry texts from outside (a tablet's model before it proved anything, system
  // messages): whatever could end the line, reorder it for a reader or fake an escape is
  // written escaped, so one call stays one line that reads as it was meant.
  size_t i = 0;
  while (i < message.size()) {
    const char c = message[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      if (c == '\n') {
        line += "\\n";
      } else if (c == '\r') {
        line += "\\r";
      } else if (c == '\\') {
        line += "\\\\";
      } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
        append_byte_escape(line, byte);
      } else {
        line += c;
      }
      ++i;
      continue;
    }
    const size_t length = sequence_length(byte);
    const std::string_view sequence = message.substr(i, length);
    if (length == 0 || sequence.size() < length || !is_valid_utf8(sequence)) {
      append_byte_escape(line, byte);
      ++i;
      continue;
    }
    const char32_t scalar = utf8_to_utf32(sequence).front();
    if (moves_text(scalar)) {
      line += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) line += HEX_DIGITS[(scalar >> shift) & 0xF];
    } else {
      line += sequence;
    }
    i += length;
  }
  line += '\n';
  return line;
}

void log_line(std::string_view message) {
  static const platform::Instant LOG_START = platform::monotonic_now();
  const auto elapsed = platform::monotonic_now() - LOG_START;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  const std::string line = format_log_line(static_cast<uint64_t>(ms < 0 ? 0 : ms), message);

  const std::string folder = settings_dir();
  (void)platform::create_directories(folder);
  (void)platform::append_file(platform::join_path(folder, "gunluk.txt"), line);
}

}  // namespace ovelt::base

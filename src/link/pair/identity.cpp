#include "pair/identity.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/unicode.h"
#include "settings/settings_dir.h"
#include "util/hex.h"

namespace ovelt::link {

using base::append_hex;
using base::decode_hex;
using base::hex_string;
using base::settings_dir;

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at pos of valid UTF-8 text, and its length.
char32_t decode_at(std::string_view text, size_t pos, size_t& length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t c = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  return c;
}

// Valid UTF-8 text without the White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t length = 0;
    if (!is_white_space(decode_at(text, start, length))) break;
    start += length;
  }
  size_t end = text.size();
  while (end > start) {
    size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    size_t length = 0;
    if (!is_white_space(decode_at(text, begin, length))) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

// Lines cut at LF, each without its LF and a CR right before it; text after the last LF is a
// last line when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

std::vector<PairedTablet> read_paired(const std::string& path) {
  std::vector<PairedTablet> paired;
  const auto content = platform::read_file(path);
  if (!content || !is_valid_utf8(*content)) return paired;
  for (const std::string_view line : split_lines(*content)) {
    if (auto entry = parse_paired_line(line)) paired.push_back(std::move(*entry));
  }
  return paired;
}

}  // namespace

std::optional<PrivateScalar> parse_identity_text(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  auto decoded = decode_hex(trim_white_space(text));
  if (!decoded) return std::nullopt;
  std::optional<PrivateScalar> result;
  if (decoded->size() >= 24 && decoded->size() <= 32) {
    PrivateScalar scalar;
    std::copy(decoded->begin(), decoded->end(),
              scalar.bytes.begin() + static_cast<std::ptrdiff_t>(32 - decoded->size()));
    if (is_valid_scalar(scalar.bytes)) result = scalar;
  }
  wipe_bytes(*decoded);
  return result;
}

Result<IdentityState> load_identity_state() {
  const std::string folder = settings_dir();
  if (auto made = platform::create_directories(folder); !made) return fail(made.error());
  IdentityState state;
  const std::string identity_path = platform::join_path(folder, IDENTITY_FILE);
  std::optional<PrivateScalar> secret;
  if (auto content = platform::read_file(identity_path)) {
    secret = parse_identity_text(*content);
    wipe_string(*content);
  }
  if (!secret) {
    secret = random_scalar();
    std::string text = hex_string(secret->bytes);
    auto written = platform::replace_file(identity_path, text, platform::FileAccess::OwnerOnly);
    wipe_string(text);
    if (!written) return fail(written.error());
  }
  state.secret = *secret;
  state.paired_path = platform::join_path(folder, PAIRED_FILE);
  state.paired = read_paired(state.paired_path);
  return state;
}

std::optional<PairedTablet> parse_paired_line(std::string_view line) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto key = decode_hex(line.substr(blank + 1));
  if (!key || key->size() != PUBLIC_KEY_SIZE) return std::nullopt;
  PairedTablet entry;
  entry.id = std::string(line.substr(0, blank));
  std::copy(key->begin(), key->end(), entry.key.begin());
  return entry;
}

void remove_paired_by_id(std::vector<PairedTablet>& list, std::string_view id) {
  std::erase_if(list, [&](const PairedTablet& entry) { return entry.id == id; });
}

std::optional<PublicKey> find_paired_key(const std::vector<PairedTablet>& list,
                                         std::string_view id) {
  for (const auto& entry : list) {
    if (entry.id == id) return entry.key;
  }
  return std::nullopt;
}

std::string format_tablet_lines(const std::vector<PairedTablet>& list) {
  std::string text;
  for (const auto& entry : list) {
    text += entry.id;
    text += ' ';
    append_hex(entry.key, text);
    text += '\n';
  }
  return text;
}

Result<void> save_paired_tablet(IdentityState& identity, const PublicKey& key) {
  const std::string id = tablet_id(key);
  remove_paired_by_id(identity.paired, id);
  identity.paired.push_back(PairedTablet{id, key});
  return platform::replace_file(identity.paired_path, format_tablet_lines(identity.paired));
}

}  // namespace ovelt::link

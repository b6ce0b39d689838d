#include "pair/identity.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/unicode.h"
#include "settings/settings_dir.h"
#include "util/hex.h"
#include "util/lines.h"

namespace ovelt::link {

using base::append_hex;
using base::decode_hex;
using base::hex_string;
using base::settings_dir;
using base::split_lines;

namespace {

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

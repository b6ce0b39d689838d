#include "pair/identity.h"

#include <algorithm>
#include <array>

#include "platform/files.h"
#include "platform/unicode.h"
#include "settings/settings_dir.h"
#include "util/hex.h"
#include "util/lines.h"

namespace ovelt::link {

using base::append_hex;
using base::decode_hex;
using base::for_each_line;
using base::hex_string;
using base::settings_dir;

namespace {

Error too_large_error(std::string_view name, size_t limit) {
  return Error{ErrorKind::InvalidData,
               std::string(name) + " " + std::to_string(limit) + " bayttan büyük"};
}

// The whole file, or nothing when it is not there. A file of more than limit bytes is an error
// and is read no further; the bytes read are overwritten with zeros on every error, since the
// identity key may be among them.
Result<std::optional<std::string>> read_settings_file(const std::string& path,
                                                      std::string_view name, size_t limit) {
  using Content = std::optional<std::string>;
  auto opened = platform::open_existing_file(path);
  if (!opened) return fail(opened.error());
  if (!*opened) return Content{};
  std::string content;
  // Room enough up front that small files (the key) never leave a copy behind in a reallocation.
  content.reserve(std::min<size_t>(limit, 65536));
  std::array<uint8_t, 4096> chunk{};
  Result<Content> result;
  while (true) {
    auto got = (*opened)->read(chunk);
    if (!got) {
      result = fail(got.error());
      break;
    }
    if (*got == 0) {
      result = Content{std::move(content)};
      break;
    }
    if (*got > limit - content.size()) {
      result = fail(too_large_error(name, limit));
      break;
    }
    content.append(reinterpret_cast<const char*>(chunk.data()), *got);
  }
  wipe_bytes(chunk);
  if (!result) wipe_string(content);
  return result;
}

// "kimlik-bozuk.txt", "kimlik-bozuk-2.txt", ...
std::string invalid_identity_name(size_t n) {
  std::string name(INVALID_IDENTITY_FILE_STEM);
  if (n > 1) {
    name.append("-");
    name.append(std::to_string(n));
  }
  name.append(".txt");
  return name;
}

// Keeps the content of a "kimlik.txt" that holds no valid key in the first free
// "kimlik-bozuk*.txt" beside it, readable by the current user only (it may still be a key).
// Bytes already kept are not kept again: a "kimlik.txt" that stays unwritable would otherwise
// add one more copy at every start.
Result<void> keep_invalid_identity(const std::string& folder, std::string_view content) {
  for (size_t n = 1; n <= MAX_INVALID_IDENTITY_FILES; ++n) {
    const std::string path = platform::join_path(folder, invalid_identity_name(n));
    if (platform::path_exists(path)) {
      if (const auto kept = platform::read_file(path); kept && *kept == content) return {};
      continue;
    }
    return platform::replace_file(path, content, platform::FileAccess::OwnerOnly);
  }
  return fail(ErrorKind::Other, invalid_identity_name(MAX_INVALID_IDENTITY_FILES) + " var");
}

// The paired list of the file, or the error that reading it gave.
Result<std::vector<PairedTablet>> read_paired(const std::string& path) {
  auto content = read_settings_file(path, PAIRED_FILE, MAX_PAIRED_FILE_SIZE);
  if (!content) return fail(content.error());
  if (!*content) return std::vector<PairedTablet>{};
  return parse_paired_text(**content);
}

}  // namespace

std::vector<PairedTablet> parse_paired_text(std::string_view text) {
  std::vector<PairedTablet> paired;
  for_each_line(text, [&](std::string_view line) {
    if (!is_valid_utf8(line)) return;
    if (auto entry = parse_paired_line(line)) paired.push_back(std::move(*entry));
  });
  return paired;
}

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
  // A key file that is there but cannot be read may hold the key every paired tablet knows:
  // it is never replaced.
  auto content = read_settings_file(identity_path, IDENTITY_FILE, MAX_IDENTITY_FILE_SIZE);
  if (!content) return fail(content.error());
  std::optional<PrivateScalar> secret;
  if (*content) {
    secret = parse_identity_text(**content);
    Result<void> kept;
    if (!secret && !(*content)->empty()) kept = keep_invalid_identity(folder, **content);
    wipe_string(**content);
    if (!kept) return fail(kept.error());
  }
  if (!secret) {
    secret = random_scalar();
    std::string text = hex_string(secret->bytes);
    auto written = platform::replace_file(identity_path, text, platform::FileAccess::OwnerOnly);
    wipe_string(text);
    if (!written) {
      secret->clear();
      return fail(written.error());
    }
  }
  state.secret = *secret;
  secret->clear();
  state.paired_path = platform::join_path(folder, PAIRED_FILE);
  if (auto paired = read_paired(state.paired_path)) {
    state.paired = std::move(*paired);
  } else {
    state.paired_read_error = paired.error();
  }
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
  if (identity.paired_read_error) {
    auto from_file = read_paired(identity.paired_path);
    if (!from_file) {
      identity.paired_read_error = from_file.error();
      return fail(from_file.error());
    }
    // The file's entries, then the tablets paired since load in their order.
    for (PairedTablet& entry : identity.paired) {
      remove_paired_by_id(*from_file, entry.id);
      from_file->push_back(std::move(entry));
    }
    identity.paired = std::move(*from_file);
    identity.paired_read_error.reset();
  }
  const std::string text = format_tablet_lines(identity.paired);
  if (text.size() > MAX_PAIRED_FILE_SIZE) {
    return fail(too_large_error(PAIRED_FILE, MAX_PAIRED_FILE_SIZE));
  }
  return platform::replace_file(identity.paired_path, text);
}

}  // namespace ovelt::link

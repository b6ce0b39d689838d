// The PC's identity key ("kimlik.txt") and the paired tablets ("tabletler.txt").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pair/crypto.h"
#include "platform/error.h"

namespace ovelt::link {

inline constexpr std::string_view IDENTITY_FILE = "kimlik.txt";
inline constexpr std::string_view PAIRED_FILE = "tabletler.txt";

struct PairedTablet {
  std::string id;
  PublicKey key{};
};

struct IdentityState {
  PrivateScalar secret;  // overwritten with zeros when the state goes
  std::vector<PairedTablet> paired;
  std::string paired_path;
};

// Creates the settings folder, reads the identity key (making and writing a new one when the
// file holds none) and reads the paired list.
Result<IdentityState> load_identity_state();

// Replaces every entry with the key's id by one at the end and rewrites "tabletler.txt" whole.
// The list in memory keeps the change when the write fails.
Result<void> save_paired_tablet(IdentityState& identity, const PublicKey& key);

std::optional<PairedTablet> parse_paired_line(std::string_view line);
void remove_paired_by_id(std::vector<PairedTablet>& list, std::string_view id);
std::optional<PublicKey> find_paired_key(const std::vector<PairedTablet>& list,
                                         std::string_view id);
std::string format_tablet_lines(const std::vector<PairedTablet>& list);

// The identity key that the text of "kimlik.txt" holds, if it holds a valid one.
std::optional<PrivateScalar> parse_identity_text(std::string_view text);

}  // namespace ovelt::link

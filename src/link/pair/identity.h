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

// The largest files that can be what the program writes (the key is 64 digits, with room for
// white space added by hand; each paired line is an id and 132 bytes more). A larger file is
// an error and is read no further.
inline constexpr size_t MAX_IDENTITY_FILE_SIZE = 4096;
inline constexpr size_t MAX_PAIRED_FILE_SIZE = 1048576;

// Where the content of a "kimlik.txt" that holds no valid key is kept before a new key replaces
// it: the first of "kimlik-bozuk.txt", "kimlik-bozuk-2.txt", ... that is not there yet.
inline constexpr std::string_view INVALID_IDENTITY_FILE_STEM = "kimlik-bozuk";
inline constexpr size_t MAX_INVALID_IDENTITY_FILES = 100;

struct PairedTablet {
  std::string id;
  PublicKey key{};
};

struct IdentityState {
  PrivateScalar secret;  // overwritten with zeros when the state goes
  std::vector<PairedTablet> paired;
  std::string paired_path;
  // Set when "tabletler.txt" was there but could not be read: the list then starts empty and
  // the file is not rewritten until it can be read again, so none of its pairings is lost.
  std::optional<Error> paired_read_error;
};

// Creates the settings folder, reads the identity key and reads the paired list. A missing
// "kimlik.txt", or one that holds no valid key, gets a new key (the old content is kept in the
// first free "kimlik-bozuk*.txt" first); one that is there but cannot be read, or that is larger
// than the program writes, is an error and stays as it is.
Result<IdentityState> load_identity_state();

// Replaces every entry with the key's id by one at the end and rewrites "tabletler.txt" whole.
// The list in memory keeps the change when the write fails. When the file could not be read at
// load, it is read again first: while that still fails, its error is returned and nothing is
// written; once it succeeds, its entries come first and the changes made since load follow.
Result<void> save_paired_tablet(IdentityState& identity, const PublicKey& key);

std::optional<PairedTablet> parse_paired_line(std::string_view line);
void remove_paired_by_id(std::vector<PairedTablet>& list, std::string_view id);
std::optional<PublicKey> find_paired_key(const std::vector<PairedTablet>& list,
                                         std::string_view id);
std::string format_tablet_lines(const std::vector<PairedTablet>& list);

// The identity key that the text of "kimlik.txt" holds, if it holds a valid one.
std::optional<PrivateScalar> parse_identity_text(std::string_view text);

// The entries of the text of "tabletler.txt", line by line in file order; a line that is not
// UTF-8 or does not parse is skipped.
std::vector<PairedTablet> parse_paired_text(std::string_view text);

}  // namespace ovelt::link

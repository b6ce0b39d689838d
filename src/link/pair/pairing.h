// The pairing handshake: the PC and a new tablet exchange identity keys, the user types the
// code that the tablet shows, and both prove that they hold the same keys.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pair/crypto.h"
#include "platform/error.h"
#include "tablet/discovery.h"

namespace ovelt::link {

inline constexpr std::chrono::seconds PAIR_READ_TIMEOUT{10};
// From just before the TCP connection until the code is asked for, and again from the typed
// code until the tablet's confirmation: a trickling tablet cannot hold the PC longer.
inline constexpr std::chrono::seconds PAIR_HANDSHAKE_TIME{30};
inline constexpr size_t PC_NAME_LIMIT = 64;

// Asked for the code, with whether the last typed code was wrong; gives the six digits the user
// typed, or nothing when the user cancelled or the time ran out.
using PairCodePrompt = std::function<std::optional<PairCode>(bool wrong_code)>;

// Pairs with the tablet over one connection, closed before the call returns. Gives the tablet's
// identity key as received.
Result<PublicKey> pair_tablet(const TabletInfo& tablet, std::string_view pc_name,
                              const PrivateScalar& identity_secret, const PairCodePrompt& prompt);

// The pair hello: magic, mode, the first 64 bytes of the name with their length, the PC's key.
std::vector<uint8_t> pair_hello(std::string_view pc_name, const PublicKey& pc_key);

// An end of the stream during pairing becomes the "tablet closed the pairing" error.
Error map_eof_error(Error error);

// The error of a pairing that ended because the prompt gave no code (the user cancelled, or the
// code's time ran out). Its kind, Interrupted, is one that no other step of pairing gives: the
// platform repeats interrupted system calls and never reports them.
Error pairing_cancelled_error();
// Whether pairing ended that way, not by a failure of the tablet, the network or the files.
bool is_pairing_cancelled(const Error& error);

// Six ASCII digits once ASCII white space is left out; nothing otherwise.
std::optional<PairCode> parse_typed_code(std::string_view typed);
std::string remove_ascii_whitespace(std::string_view text);

}  // namespace ovelt::link

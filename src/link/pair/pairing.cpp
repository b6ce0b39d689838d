/*
 * Runs the PC's side of pairing over one TCP connection: the hello with the PC's key, the tablet's
 * key and commitment, the two nonces, the typed code, then a confirmation in each direction. The
 * order of sends and reads is the protocol itself, so steps cannot be swapped. A failed step
 * leaves pair_tablet at once with its error, while a mistyped code only asks again.
 */
#include "pair/pairing.h"

#include <algorithm>

#include "pair/secure_link.h"
#include "pair/socket_io.h"
#include "platform/random.h"
#include "texts/texts.h"

namespace ovelt::link {

using base::text;
using base::TextId;

std::vector<uint8_t> pair_hello(std::string_view pc_name, const PublicKey& pc_key) {
  // The limit counts bytes and keeps n within the single length byte: a 70-byte name sends its
  // first 64 bytes and the length 64.
  const size_t n = std::min(pc_name.size(), PC_NAME_LIMIT);
  std::vector<uint8_t> hello;
  hello.reserve(6 + n + PUBLIC_KEY_SIZE);
  hello.insert(hello.end(), HELLO_MAGIC.begin(), HELLO_MAGIC.end());
  hello.push_back(PAIR_MODE);
  hello.push_back(static_cast<uint8_t>(n));
  hello.insert(hello.end(), pc_name.begin(), pc_name.begin() + static_cast<std::ptrdiff_t>(n));
  hello.insert(hello.end(), pc_key.begin(), pc_key.end());
  return hello;
}

Error map_eof_error(Error error) {
  if (error.kind == ErrorKind::UnexpectedEof) {
    return Error{ErrorKind::Other, std::string(text(TextId::TabletClosedPairing))};
  }
  return error;
}

Error pairing_cancelled_error() { return Error{ErrorKind::Interrupted, "vazgeçildi"}; }

bool is_pairing_cancelled(const Error& error) { return error.kind == ErrorKind::Interrupted; }

Result<PublicKey> pair_tablet(const TabletInfo& tablet, std::string_view pc_name,
                              const PrivateScalar& identity_secret, const PairCodePrompt& prompt) {
  ReadLimits limits{PAIR_READ_TIMEOUT, platform::monotonic_now() + PAIR_HANDSHAKE_TIME, {}};
  auto socket = connect_tablet(tablet);
  if (!socket) return fail(socket.error());
  // Holds limits by reference, so the deadline set anew after the code prompt also applies to the
  // last read.
  auto read = [&](std::span<uint8_t> buffer) -> Result<void> {
    if (auto got = read_exact(*socket, buffer, limits); !got) {
      return fail(map_eof_error(got.error()));
    }
    return {};
  };

  const PublicKey pc_key = encode_public_key(identity_secret);
  if (auto written = write_all(*socket, pair_hello(pc_name, pc_key)); !written) {
    return fail(written.error());
  }
  if (auto set = socket->set_read_timeout(PAIR_READ_TIMEOUT); !set) return fail(set.error());
  PublicKey tablet_key{};
  Key32 commitment{};
  if (auto got = read(tablet_key); !got) return fail(got.error());
  if (auto got = read(commitment); !got) return fail(got.error());
  // Ends pairing before a code is asked for when the received key does not give the id of the
  // chosen tablet.
  if (tablet_id(tablet_key) != tablet.id) {
    return fail(invalid_data_error(text(TextId::KeyDoesNotMatchName)));
  }
  auto tablet_point = parse_public_key(tablet_key);
  if (!tablet_point) return fail(tablet_point.error());

  // The commitment has to be read before this nonce goes out: the tablet is then bound to its own
  // nonce and cannot pick one that steers the code after seeing the PC's.
  Nonce pc_nonce{};
  platform::fill_random(pc_nonce);
  if (auto written = write_all(*socket, pc_nonce); !written) return fail(written.error());
  Nonce tablet_nonce{};
  if (auto got = read(tablet_nonce); !got) return fail(got.error());
  if (sha256_parts({bytes_of(COMMIT_LABEL), pc_key, tablet_key, tablet_nonce}) != commitment) {
    return fail(invalid_data_error(text(TextId::BrokeCommitment)));
  }

  const PairCode code = pair_code(pc_key, tablet_key, pc_nonce, tablet_nonce);
  bool wrong_code = false;
  // Prompts with false first and with true after a mismatch; only a matching code or an answer
  // without a code ends the loop.
  while (true) {
    const std::optional<PairCode> typed = prompt(wrong_code);
    if (!typed) return fail(pairing_cancelled_error());
    if (*typed == code) break;
    wrong_code = true;
  }

  const SharedCoordinate identity_shared = ecdh_shared_x(identity_secret, *tablet_point);
  const Key32 pair_key =
      derive_pair_key(identity_shared, pc_key, tablet_key, pc_nonce, tablet_nonce);
  if (auto written = write_all(*socket, confirmation_mac(pair_key)); !written) {
    return fail(written.error());
  }
  if (auto set = socket->set_read_timeout(PAIR_READ_TIMEOUT); !set) return fail(set.error());
  // Typing may outlast the first 30 seconds, so the confirmation gets a deadline of its own.
  limits.deadline = platform::monotonic_now() + PAIR_HANDSHAKE_TIME;
  Key32 tablet_confirmation{};
  if (auto got = read(tablet_confirmation); !got) return fail(got.error());
  if (!verify_confirmation(pair_key, tablet_confirmation)) {
    return fail(invalid_data_error(text(TextId::CouldNotConfirmPairing)));
  }
  return tablet_key;
}

std::string remove_ascii_whitespace(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
    out += c;
  }
  return out;
}

std::optional<PairCode> parse_typed_code(std::string_view typed) {
  const std::string digits = remove_ascii_whitespace(typed);
  if (digits.size() != 6) return std::nullopt;
  PairCode code{};
  for (size_t i = 0; i < 6; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    // Keeps the character, not its value: '7' is stored as 55, and leading zeros stay, so "012
    // 345" is a full code.
    code[i] = static_cast<uint8_t>(digits[i]);
  }
  return code;
}

}  // namespace ovelt::link

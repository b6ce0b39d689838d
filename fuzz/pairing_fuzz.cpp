// The tablet's side of the pairing handshake: its key, commitment, nonce and confirmation, as
// the PC reads them from the connection, and the codes the user types.
//
// Input: one byte of choices, then the tablet's bytes. The choices can mend the commitment and
// the confirmation after the fuzzer's changes (so that changed keys and nonces still reach the
// later steps), announce an id that does not match the key, and type wrong codes or cancel.
#include <optional>

#include "fuzz_support.h"
#include "pair/pairing.h"
#include "platform/random.h"

using namespace ovelt;
using namespace ovelt::link;
using fuzzing::array_of;
using fuzzing::pc_secret;

namespace {

constexpr std::string_view PC_NAME = "DESKTOP-7Q2";
constexpr size_t HELLO_SIZE = 6 + PC_NAME.size() + PUBLIC_KEY_SIZE;

enum Choice : uint8_t {
  MEND_COMMITMENT = 1,
  MEND_CONFIRMATION = 2,
  WRONG_CODE_FIRST = 4,
  CANCEL = 8,
  WRONG_ID = 16,
};

const Nonce PC_NONCE = array_of<16>("d8c7197e208ec9a7ecbfc14bb72933c6");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::TabletPeer peer;
  fuzzing::Input input(data, size);
  const uint8_t choices = input.byte();
  const auto rest = input.rest();
  std::vector<uint8_t> tablet(rest.begin(), rest.end());
  if (tablet.size() > 4096) return 0;

  PublicKey tablet_key{};
  Nonce tablet_nonce{};
  std::copy_n(tablet.begin(), std::min<size_t>(tablet.size(), 65), tablet_key.begin());
  if (tablet.size() >= 65 + 32 + 16) std::copy_n(tablet.begin() + 97, 16, tablet_nonce.begin());
  static const PublicKey pc_key = encode_public_key(pc_secret());
  if ((choices & MEND_COMMITMENT) && tablet.size() >= 97) {
    const Key32 commitment =
        sha256_parts({bytes_of(COMMIT_LABEL), pc_key, tablet_key, tablet_nonce});
    std::copy(commitment.begin(), commitment.end(), tablet.begin() + 65);
  }
  const auto tablet_point = parse_public_key(tablet_key);
  if ((choices & MEND_CONFIRMATION) && tablet.size() >= 145 && tablet_point) {
    const Key32 pair_key = derive_pair_key(ecdh_shared_x(pc_secret(), *tablet_point), pc_key,
                                           tablet_key, PC_NONCE, tablet_nonce);
    const Key32 confirmation = hmac_sha256_parts(confirm_key(pair_key), {bytes_of(TABLET_ROLE)});
    std::copy(confirmation.begin(), confirmation.end(), tablet.begin() + 113);
  }

  TabletInfo info;
  info.id = tablet_id(tablet_key);
  if (choices & WRONG_ID) info.id += "0";
  info.ip = fuzzing::loopback();
  info.port = peer.port();

  const PairCode right = pair_code(pc_key, tablet_key, PC_NONCE, tablet_nonce);
  int prompts = 0;
  bool typed_right = false;
  const PairCodePrompt prompt = [&](bool wrong_code) -> std::optional<PairCode> {
    FUZZ_CHECK(wrong_code == (prompts > 0));
    ++prompts;
    if ((choices & WRONG_CODE_FIRST) && prompts == 1) {
      PairCode wrong = right;
      wrong[0] = wrong[0] == '9' ? '0' : static_cast<uint8_t>(wrong[0] + 1);
      return wrong;
    }
    if (choices & CANCEL) return std::nullopt;
    typed_right = true;
    return right;
  };

  peer.serve(fuzzing::TabletPeer::steps_of(tablet, {{HELLO_SIZE, 97}, {16, 16}, {32, 32}}));
  platform::script_random_bytes(PC_NONCE);
  const auto result = pair_tablet(info, PC_NAME, pc_secret(), prompt);
  platform::clear_random_script();
  const std::vector<uint8_t>& sent = peer.finish();

  // The PC's hello always goes first; its nonce only after a key that matches the id and is
  // a point; its confirmation only after the right code; nothing after that.
  FUZZ_CHECK(sent.size() == HELLO_SIZE || sent.size() == HELLO_SIZE + 16 ||
             sent.size() == HELLO_SIZE + 16 + 32);
  FUZZ_CHECK(
      std::equal(sent.begin(), sent.begin() + HELLO_SIZE, pair_hello(PC_NAME, pc_key).begin()));
  if (sent.size() > HELLO_SIZE) {
    FUZZ_CHECK(tablet_point.has_value() && !(choices & WRONG_ID));
    FUZZ_CHECK(std::equal(PC_NONCE.begin(), PC_NONCE.end(), sent.begin() + HELLO_SIZE));
  }
  if (sent.size() == HELLO_SIZE + 16 + 32) FUZZ_CHECK(typed_right);
  if (prompts > 0) FUZZ_CHECK(sent.size() >= HELLO_SIZE + 16);
  if (result) {
    FUZZ_CHECK(*result == tablet_key);
    FUZZ_CHECK(typed_right && sent.size() == HELLO_SIZE + 16 + 32);
  } else {
    FUZZ_CHECK(!result.error().text.empty());
    FUZZ_CHECK(is_pairing_cancelled(result.error()) == ((choices & CANCEL) != 0 && prompts > 0));
  }
  return 0;
}

// The tablet's side of the link handshake (its ephemeral key and confirmation), then the
// records it sends on the link, read the way the link reader reads them.
//
// Input: one byte of choices, then the tablet's bytes. The choices can mend the confirmation
// after the fuzzer's changes (so that changed ephemeral keys still reach the records), store a
// tablet key that is not a point, and choose the reader's buffer size.
#include "fuzz_support.h"
#include "pair/records.h"
#include "pair/secure_link.h"
#include "platform/random.h"

using namespace ovelt;
using namespace ovelt::link;
using fuzzing::array_of;
using fuzzing::pc_secret;

namespace {

enum Choice : uint8_t {
  MEND_CONFIRMATION = 1,
  STORED_KEY_INVALID = 2,
};

const auto PC_EPHEMERAL =
    array_of<32>("980f12c55c30f7f43c2c98729fcfeb85c8bef047140d781a9fd0d7ef20b2798e");
const PublicKey TABLET_KEY = array_of<65>(
    "041f3f30d45252d3289ad141addd7fa8dd584a7471f6a3def5ecee89c8894fe424fec8b6eee5a615c165a56e1233"
    "cdfbed1d13dc9050075a077973a927d9172d04");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::TabletPeer peer;
  fuzzing::Input input(data, size);
  const uint8_t choices = input.byte();
  const size_t reader_capacity = 1 + input.u16();
  const auto rest = input.rest();
  std::vector<uint8_t> tablet(rest.begin(), rest.end());
  if (tablet.size() > 65536) return 0;

  PublicKey stored = TABLET_KEY;
  if (choices & STORED_KEY_INVALID) stored[64] ^= 1;
  const PrivateScalar pc_ephemeral(PC_EPHEMERAL);
  static const PublicKey pc_key = encode_public_key(pc_secret());
  static const PublicKey pc_ephemeral_key = encode_public_key(pc_ephemeral);
  PublicKey tablet_ephemeral{};
  std::copy_n(tablet.begin(), std::min<size_t>(tablet.size(), 65), tablet_ephemeral.begin());
  const auto ephemeral_point = parse_public_key(tablet_ephemeral);
  const auto stored_point = parse_public_key(stored);
  std::optional<LinkKeys> keys;
  if (ephemeral_point && stored_point) {
    keys = derive_link_keys(ecdh_shared_x(pc_secret(), *stored_point),
                            ecdh_shared_x(pc_ephemeral, *ephemeral_point), pc_key, pc_ephemeral_key,
                            stored, tablet_ephemeral);
  }
  if ((choices & MEND_CONFIRMATION) && keys && tablet.size() >= 97) {
    const Key32 confirmation =
        hmac_sha256_parts(confirm_key(keys->link_key), {bytes_of(TABLET_ROLE)});
    std::copy(confirmation.begin(), confirmation.end(), tablet.begin() + 65);
  }
  bool confirmed = false;
  if (keys && tablet.size() >= 97) {
    confirmed = verify_confirmation(keys->link_key, ByteView(tablet).subspan(65, 32));
  }

  TabletInfo info;
  info.ip = fuzzing::loopback();
  info.port = peer.port();
  peer.serve(fuzzing::TabletPeer::steps_of(tablet, {{LINK_HELLO_SIZE, 97}, {32, SIZE_MAX}}));
  platform::script_random_bytes(PC_EPHEMERAL);
  auto connection = open_secure_link(info, pc_secret(), stored);
  platform::clear_random_script();

  if (connection) {
    FUZZ_CHECK(confirmed);
    FUZZ_CHECK(connection->link.link_key == keys->link_key);
    FUZZ_CHECK(connection->link.send.counter == 0 && connection->link.receive.counter == 0);
    SocketReader reader(std::move(connection->socket), reader_capacity);
    while (true) {
      const uint64_t counter = connection->link.receive.counter;
      auto payload = read_record(connection->link.receive, reader);
      if (!payload || !*payload) {
        // A record that is not opened leaves the counter as it was.
        FUZZ_CHECK(connection->link.receive.counter == counter);
        break;
      }
      FUZZ_CHECK(connection->link.receive.counter == counter + 1);
      FUZZ_CHECK((*payload)->size() <= MAX_RECORD_LENGTH - RECORD_TAG_SIZE);
    }
  } else {
    FUZZ_CHECK(!connection.error().text.empty());
  }
  const std::vector<uint8_t>& sent = peer.finish();
  // The hello always; the PC's confirmation only after the tablet's was right; nothing more.
  FUZZ_CHECK(sent.size() == LINK_HELLO_SIZE || sent.size() == LINK_HELLO_SIZE + 32);
  FUZZ_CHECK((sent.size() == LINK_HELLO_SIZE + 32) == connection.has_value());
  FUZZ_CHECK(std::equal(pc_ephemeral_key.begin(), pc_ephemeral_key.end(), sent.begin() + 70));
  return 0;
}

/*
 * Checks the pairing and link cryptography on fixed inputs against known answers, which the
 * testkit helpers look up by a dotted path such as "p256.keys[0].scalar". The cases build on one
 * another: first scalars, public keys and shared coordinates, then the hashes over them, and last
 * the codes, keys and confirmations derived from all of these. Both ends' scalars are at hand, so
 * a test can compute as the PC and compare with what the tablet would get or send. The scripted
 * random source is the one piece of shared state, and the test that fills it runs in a fixture
 * that clears it.
 */
#include "pair/crypto.h"

#include <gtest/gtest.h>

#include "known_answers.h"
#include "platform/random.h"
#include "texts/texts.h"
#include "util/hex.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

using testkit::answer;
using testkit::answer_array;
using testkit::answer_bytes;
using testkit::answer_count;
using testkit::answer_key;
using testkit::answer_scalar;

// Prefixes a name with its section of the known answers: ks("pair_key") gives
// "key_schedule.pair_key".
std::string ks(std::string_view name) { return "key_schedule." + std::string(name); }

class RandomScript : public testing::Test {
 protected:
  // Runs after a failed assertion too, so scripted bytes that were not drawn can't turn up as
  // "random" bytes in a later test of the same process.
  void TearDown() override { platform::clear_random_script(); }
};

TEST(P256, PublicKeysAndIdsOfKnownScalars) {
  const size_t count = answer_count("p256.keys");
  // Without a minimum count, an empty list would let the loop pass without checking anything.
  ASSERT_GE(count, 6u);
  for (size_t i = 0; i < count; ++i) {
    const std::string at = "p256.keys[" + std::to_string(i) + "].";
    const PrivateScalar scalar = answer_scalar(at + "scalar");
    const PublicKey key = encode_public_key(scalar);
    EXPECT_EQ(hex_string(key), answer(at + "public_key")) << at;
    EXPECT_EQ(tablet_id(key), answer(at + "tablet_id")) << at;
    EXPECT_TRUE(parse_public_key(key).has_value()) << at;
  }
}

TEST(P256, SharedCoordinatesOfKnownPairs) {
  const size_t count = answer_count("p256.ecdh");
  ASSERT_GT(count, 0u);
  for (size_t i = 0; i < count; ++i) {
    const std::string at = "p256.ecdh[" + std::to_string(i) + "].";
    const auto point = parse_public_key(answer_bytes(at + "peer_public_key"));
    ASSERT_TRUE(point.has_value()) << at;
    // The dereference relies on the ASSERT above, which leaves the test when the peer key did not
    // parse.
    const SharedCoordinate shared = ecdh_shared_x(answer_scalar(at + "scalar"), *point);
    EXPECT_EQ(hex_string(shared.bytes), answer(at + "shared_x")) << at;
  }
}

TEST(P256, RejectsInvalidKeysWithTheInvalidKeyText) {
  std::vector<std::vector<uint8_t>> keys;
  for (size_t i = 0; i < answer_count("p256.invalid_public_keys"); ++i) {
    keys.push_back(answer_bytes("p256.invalid_public_keys[" + std::to_string(i) + "].public_key"));
  }
  const std::vector<uint8_t> valid = answer_bytes("p256.keys[0].public_key");
  // The next keys are made from a valid one of 65 bytes: one leading byte, 32 bytes of x and 32 of
  // y. Each breaks one thing, so a rejection can be traced to the length or to the value.
  keys.emplace_back(valid.begin(), valid.end() - 1);  // 64 bytes
  std::vector<uint8_t> longer = valid;
  longer.push_back(0);
  keys.push_back(longer);                                // 66 bytes
  keys.emplace_back(valid.begin(), valid.begin() + 33);  // compressed length
  keys.push_back({0x00});                                // the point at infinity
  std::vector<uint8_t> y_is_p = valid;                   // y = p
  const auto p = answer_bytes("p256.prime_p");
  // y starts at offset 33, after the leading byte and x. A coordinate must be below the prime p,
  // so y = p is the smallest value out of range.
  std::copy(p.begin(), p.end(), y_is_p.begin() + 33);
  keys.push_back(y_is_p);
  for (const auto& key : keys) {
    const auto parsed = parse_public_key(key);
    // ASSERT rather than EXPECT, because error() may be read only when there is no value.
    ASSERT_FALSE(parsed.has_value()) << hex_string(key);
    EXPECT_EQ(parsed.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(parsed.error().text, text(TextId::InvalidPublicKey));
  }
}

// A private scalar must lie in 1 to n - 1, where n is the order of the group. The cases sit on
// both sides of the upper limit: n - 1 passes and n fails.
TEST(P256, ScalarRange) {
  const auto n = answer_array<32>("p256.order_n");
  std::array<uint8_t, 32> below_n = n;
  // The bytes are big-endian, so the last one is the lowest. n is an odd prime, so that byte is
  // not zero and the subtraction needs no borrow.
  below_n[31] -= 1;
  std::array<uint8_t, 32> one{};
  one[31] = 1;
  std::array<uint8_t, 32> all_ff{};
  all_ff.fill(0xFF);
  EXPECT_FALSE(is_valid_scalar({}));
  EXPECT_TRUE(is_valid_scalar(one));
  EXPECT_TRUE(is_valid_scalar(below_n));
  EXPECT_FALSE(is_valid_scalar(n));
  EXPECT_FALSE(is_valid_scalar(all_ff));
}

TEST_F(RandomScript, RandomScalarDrawsAgainUntilInRange) {
  const auto n = answer_array<32>("p256.order_n");
  std::array<uint8_t, 32> all_ff{};
  all_ff.fill(0xFF);
  const std::array<uint8_t, 32> zero{};
  const auto wanted = answer_array<32>("p256.keys[1].scalar");
  // Queued in the order they are to be drawn: three values out of range (above n, n itself, zero),
  // then a good one. Getting the fourth back shows that each of the first three was thrown away
  // whole, not reduced into range.
  for (const auto& draw : {all_ff, n, zero, wanted}) platform::script_random_bytes(draw);
  const PrivateScalar scalar = random_scalar();
  EXPECT_EQ(scalar.bytes, wanted);
  // The script is used up: the next draw comes from the system and differs.
  std::array<uint8_t, 32> next{};
  platform::fill_random(next);
  EXPECT_NE(next, wanted);
}

TEST(TabletId, SixteenLowerCaseDigitsWithLeadingZeros) {
  // A scalar whose key's hash starts with a byte below 0x10 shows the leading zero digit.
  bool found = false;
  // Tries the scalars 1 to 254 and stops at the first fitting key. About one hash in sixteen
  // begins with a zero digit, and since the scalars are fixed, every run finds the same one.
  for (uint8_t last = 1; last < 255 && !found; ++last) {
    std::array<uint8_t, 32> bytes{};
    bytes[31] = last;
    const PublicKey key = encode_public_key(PrivateScalar(bytes));
    const Key32 h = sha256_parts({key});
    if (h[0] >= 0x10) continue;
    found = true;
    const std::string id = tablet_id(key);
    // The id is the first 8 bytes of the key's SHA-256, two digits a byte. Printed as a plain
    // number it would lose the leading zero and be shorter than 16 digits.
    EXPECT_EQ(id, hex_string(std::span(h).first(8)));
    EXPECT_EQ(id[0], '0');
  }
  // Fails the test if no scalar fitted, since the checks in the loop would then never have run.
  EXPECT_TRUE(found);
}

// The borders between parts leave no trace in the hash, and an empty part adds nothing. So "ab"
// with "c" hashes like "a" with "bc", and only parts of fixed length or order keep two inputs
// apart.
TEST(Hashes, PartsAreHashedAsOneConcatenation) {
  const std::string all = "pair/commitabc";
  EXPECT_EQ(sha256_parts({bytes_of("pair/"), bytes_of("commit"), bytes_of(""), bytes_of("abc")}),
            sha256_parts({bytes_of(all)}));
  const Key32 key = answer_array<32>(ks("pair_key"));
  EXPECT_EQ(hmac_sha256_parts(key, {bytes_of("con"), bytes_of("firm")}),
            hmac_sha256_parts(key, {bytes_of("confirm")}));
  // SHA-256 of nothing, as everyone knows it.
  EXPECT_EQ(hex_string(sha256_parts({})),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Both ends hash these bytes, so changing a label changes every value derived from it. The lengths
// are written out here and not read from the answers, so a label that changes length in both
// places still fails.
TEST(KeySchedule, LabelsAreTheAgreedBytes) {
  EXPECT_EQ(LINK_SALT_LABEL, answer(ks("labels.LINK_SALT_LABEL")));
  EXPECT_EQ(PAIR_SALT_LABEL, answer(ks("labels.PAIR_SALT_LABEL")));
  EXPECT_EQ(CODE_LABEL, answer(ks("labels.CODE_LABEL")));
  EXPECT_EQ(COMMIT_LABEL, answer(ks("labels.COMMIT_LABEL")));
  EXPECT_EQ(SEND_KEY_LABEL, answer(ks("labels.SEND_KEY_LABEL")));
  EXPECT_EQ(RECEIVE_KEY_LABEL, answer(ks("labels.RECEIVE_KEY_LABEL")));
  EXPECT_EQ(CONFIRM_LABEL, answer(ks("labels.CONFIRM_LABEL")));
  EXPECT_EQ(PC_ROLE, answer(ks("labels.PC_ROLE")));
  EXPECT_EQ(TABLET_ROLE, answer(ks("labels.TABLET_ROLE")));
  // The lengths the protocol fixes.
  EXPECT_EQ(LINK_SALT_LABEL.size(), 12u);
  EXPECT_EQ(PAIR_SALT_LABEL.size(), 9u);
  EXPECT_EQ(CODE_LABEL.size(), 9u);
  EXPECT_EQ(COMMIT_LABEL.size(), 11u);
  EXPECT_EQ(SEND_KEY_LABEL.size(), 10u);
  EXPECT_EQ(RECEIVE_KEY_LABEL.size(), 10u);
  EXPECT_EQ(CONFIRM_LABEL.size(), 7u);
}

TEST(KeySchedule, PairingValues) {
  const PrivateScalar pc = answer_scalar(ks("pc_scalar"));
  const PrivateScalar tablet = answer_scalar(ks("tablet_scalar"));
  const PublicKey pc_key = encode_public_key(pc);
  const PublicKey tablet_key = encode_public_key(tablet);
  EXPECT_EQ(hex_string(pc_key), answer(ks("pc_public_key")));
  EXPECT_EQ(hex_string(tablet_key), answer(ks("tablet_public_key")));
  EXPECT_EQ(tablet_id(tablet_key), answer(ks("tablet_id")));
  const Nonce pc_nonce = answer_array<16>(ks("pc_nonce"));
  const Nonce tablet_nonce = answer_array<16>(ks("tablet_nonce"));

  // The key was just encoded from a scalar, so parsing it gives a value and needs no check.
  const SharedCoordinate shared = ecdh_shared_x(pc, *parse_public_key(tablet_key));
  EXPECT_EQ(hex_string(shared.bytes), answer(ks("identity_shared_x")));
  // Both ends reach the same product.
  EXPECT_EQ(ecdh_shared_x(tablet, *parse_public_key(pc_key)).bytes, shared.bytes);

  // The order of the parts counts: label, PC key, tablet key, then the tablet's nonce. Swapping
  // the two keys would give another commitment.
  EXPECT_EQ(hex_string(sha256_parts({bytes_of(COMMIT_LABEL), pc_key, tablet_key, tablet_nonce})),
            answer(ks("commitment")));
  const PairCode code = pair_code(pc_key, tablet_key, pc_nonce, tablet_nonce);
  EXPECT_EQ(std::string(code.begin(), code.end()), answer(ks("pair_code")));
  // Only the tablet's nonce differs from the call above, which is enough to change the code. This
  // nonce was picked to give a small number, so the zeros in front must be kept.
  const PairCode code42 = pair_code(pc_key, tablet_key, pc_nonce,
                                    answer_array<16>(ks("pair_code_000042_tablet_nonce")));
  EXPECT_EQ(std::string(code42.begin(), code42.end()), "000042");

  const Key32 pair_key = derive_pair_key(shared, pc_key, tablet_key, pc_nonce, tablet_nonce);
  EXPECT_EQ(hex_string(pair_key), answer(ks("pair_key")));
  // The two calls are not mirror images: confirmation_mac makes the PC's own value to send, while
  // verify_confirmation checks the value received from the tablet.
  EXPECT_EQ(hex_string(confirmation_mac(pair_key)), answer(ks("pair_pc_confirmation")));
  EXPECT_TRUE(verify_confirmation(pair_key, answer_bytes(ks("pair_tablet_confirmation"))));
}

TEST(KeySchedule, LinkValues) {
  const PrivateScalar pc = answer_scalar(ks("pc_scalar"));
  const PrivateScalar pc_ephemeral = answer_scalar(ks("pc_ephemeral_scalar"));
  const PrivateScalar tablet_ephemeral = answer_scalar(ks("tablet_ephemeral_scalar"));
  const PublicKey pc_key = answer_key(ks("pc_public_key"));
  const PublicKey tablet_key = answer_key(ks("tablet_public_key"));
  const PublicKey pc_ephemeral_key = encode_public_key(pc_ephemeral);
  const PublicKey tablet_ephemeral_key = encode_public_key(tablet_ephemeral);
  EXPECT_EQ(hex_string(pc_ephemeral_key), answer(ks("pc_ephemeral_public_key")));
  EXPECT_EQ(hex_string(tablet_ephemeral_key), answer(ks("tablet_ephemeral_public_key")));

  const SharedCoordinate identity_shared = ecdh_shared_x(pc, *parse_public_key(tablet_key));
  const SharedCoordinate ephemeral_shared =
      ecdh_shared_x(pc_ephemeral, *parse_public_key(tablet_ephemeral_key));
  EXPECT_EQ(hex_string(ephemeral_shared.bytes), answer(ks("ephemeral_shared_x")));
  // The PC's keys come before the tablet's, and each side's identity key before its ephemeral one.
  // The parameters share a type, so the compiler won't notice a swap; only the answers below will.
  const LinkKeys keys = derive_link_keys(identity_shared, ephemeral_shared, pc_key,
                                         pc_ephemeral_key, tablet_key, tablet_ephemeral_key);
  EXPECT_EQ(hex_string(keys.link_key), answer(ks("link_key")));
  EXPECT_EQ(hex_string(keys.pc_to_tablet), answer(ks("pc_to_tablet_key")));
  EXPECT_EQ(hex_string(keys.tablet_to_pc), answer(ks("tablet_to_pc_key")));
  EXPECT_NE(keys.pc_to_tablet, keys.tablet_to_pc);
  EXPECT_EQ(hex_string(confirmation_mac(keys.link_key)), answer(ks("link_pc_confirmation")));
  EXPECT_TRUE(verify_confirmation(keys.link_key, answer_bytes(ks("link_tablet_confirmation"))));

  // New ephemeral keys with the same identities give another link key.
  std::array<uint8_t, 32> other{};
  other[31] = 7;
  const PublicKey other_ephemeral_key = encode_public_key(PrivateScalar(other));
  const SharedCoordinate other_shared =
      ecdh_shared_x(PrivateScalar(other), *parse_public_key(tablet_ephemeral_key));
  // Only the PC's ephemeral key and the product made with it change here; the tablet's ephemeral
  // key stays. One side's fresh key is enough for a new link key.
  EXPECT_NE(derive_link_keys(identity_shared, other_shared, pc_key, other_ephemeral_key, tablet_key,
                             tablet_ephemeral_key)
                .link_key,
            keys.link_key);
}

TEST(KeySchedule, CodeOfTheHashValue) {
  struct Case {
    uint32_t value;
    const char* code;
  };
  // The code is the value modulo 1000000, padded to six digits: 4294967295 leaves 967295, and
  // 1000000 wraps round to 000000, the same code as 0.
  for (const Case& c : {Case{42, "000042"}, Case{4294967295u, "967295"}, Case{0, "000000"},
                        Case{1000000, "000000"}, Case{999999, "999999"}}) {
    const PairCode code = pair_code_of_value(c.value);
    EXPECT_EQ(std::string(code.begin(), code.end()), c.code) << c.value;
  }
}

TEST(KeySchedule, ConfirmationsOfTheTwoRolesDiffer) {
  const Key32 link_key = answer_array<32>(ks("link_key"));
  const std::vector<uint8_t> tablet = answer_bytes(ks("link_tablet_confirmation"));
  // The PC's own MAC is never what it expects from the tablet.
  EXPECT_FALSE(verify_confirmation(link_key, confirmation_mac(link_key)));
  // One flipped bit in the first or the last byte must be enough to fail, which catches a
  // comparison that misses either end.
  for (const size_t at : {size_t{0}, size_t{31}}) {
    std::vector<uint8_t> changed = tablet;
    changed[at] ^= 0x80;
    EXPECT_FALSE(verify_confirmation(link_key, changed)) << at;
  }
  // All 31 bytes given are right, so this fails only if the length is checked as well as the
  // content.
  EXPECT_FALSE(verify_confirmation(link_key, std::span(tablet).first(31)));
}

}  // namespace
}  // namespace ovelt

/*
 * Checks the PC's side of pairing at three depths: the helpers on their own, pair_tablet against a
 * ReplayPeer that plays a fixed list of steps, and pair_tablet against the emulated tablet in
 * TabletFixture. The exchange runs hello, tablet key with commitment, PC nonce, tablet answer,
 * code prompt, PC confirmation, tablet confirmation, and the failing cases stop it at different
 * points. Tests that compare the nonce or what follows it script the platform's random bytes
 * before the call and clear them straight after, because the nonce is drawn while pairing runs.
 */
#include "pair/pairing.h"

#include <gtest/gtest.h>

#include "known_answers.h"
#include "pair/socket_io.h"
#include "platform/os_error.h"
#include "platform/random.h"
#include "support/result_assertions.h"
#include "support/test_env.h"
#include "system_errors.h"
#include "tablet_fixture.h"
#include "texts/texts.h"
#include "util/hex.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

using emulator::Misbehaviour;
using testkit::answer;
using testkit::answer_bytes;
using testkit::answer_key;
using testkit::answer_scalar;
using testkit::ReplayPeer;
using testkit::TabletFixture;

std::string code_text(const PairCode& code) { return std::string(code.begin(), code.end()); }

// Takes the first six bytes as they are, so digits must hold at least six; copy_n checks no
// length. The code keeps ASCII characters rather than the numbers 0 to 9, which is why the tests
// below compare its last element with '9'.
PairCode code_of(std::string_view digits) {
  PairCode code{};
  std::copy_n(digits.begin(), 6, code.begin());
  return code;
}

TEST(PairHello, NameIsCutAtSixtyFourBytes) {
  const PublicKey key = answer_key("key_schedule.pc_public_key");
  struct Case {
    std::string name;
    std::string sent;
  };
  const std::string seventy(70, 'a');
  // Byte 64 of this name falls inside the two-byte "é": only its first byte is sent.
  const std::string split = std::string(63, 'b') + "\xc3\xa9" + "z";
  // The cut counts bytes, not characters: 70 letters shrink to 64, and the 66-byte split name (63
  // + 2 + 1) ends in a lone 0xC3. An empty name is accepted and goes out with a length byte of 0.
  const Case cases[] = {
      {"DESKTOP-7Q2", "DESKTOP-7Q2"},
      {seventy, seventy.substr(0, 64)},
      {"", ""},
      {split, split.substr(0, 64)},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> hello = pair_hello(c.name, key);
    // The fixed part takes 71 bytes: 5 of magic, 1 for the name's length and 65 for the key. The
    // 11-byte name DESKTOP-7Q2 therefore gives 82, the size the replay peers wait for, and the
    // 70-letter name gives 71 + 64 = 135.
    ASSERT_EQ(hello.size(), 71 + c.sent.size());
    EXPECT_EQ(std::string(hello.begin(), hello.begin() + 5), "BSL4P");
    EXPECT_EQ(hello[5], c.sent.size());
    EXPECT_EQ(std::string(hello.begin() + 6, hello.begin() + 6 + static_cast<long>(c.sent.size())),
              c.sent);
    // Counting back from the end finds the key whatever the length of the name.
    EXPECT_TRUE(std::equal(key.begin(), key.end(), hello.end() - 65));
  }
  EXPECT_EQ(hex_string(pair_hello("DESKTOP-7Q2", key)),
            answer("transcripts.pairing.pc_to_tablet[0]"));
}

TEST(TypedCode, Cases) {
  struct Case {
    std::string typed;
    std::optional<std::string> code;
  };
  // Space, tab, line feed, carriage return and form feed may stand anywhere and are dropped;
  // exactly six ASCII digits must remain. Vertical tab, the two-byte no-break space and the
  // three-byte characters near the end are kept, so those inputs are refused.
  const Case cases[] = {
      {"123456", "123456"},
      {" 12 34 56\n", "123456"},
      {"123\t456", "123456"},
      {"\r\f123456 ", "123456"},
      {"12345", std::nullopt},
      {"1234567", std::nullopt},
      {"12a456", std::nullopt},
      {"123\xc2\xa0"
       "456",
       std::nullopt},
      {"123\v456", std::nullopt},
      {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94\xef\xbc\x95\xef\xbc\x96", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto code = parse_typed_code(c.typed);
    // Has to be an ASSERT: when only one side holds a code the test stops here, before c.code
    // could be dereferenced while empty.
    ASSERT_EQ(code.has_value(), c.code.has_value()) << c.typed;
    if (code) {
      EXPECT_EQ(code_text(*code), *c.code);
    }
  }
  EXPECT_EQ(remove_ascii_whitespace(" a\tb\nc\fd\re\vf"), "abcde\vf");
}

// During pairing an end of stream means that the tablet hung up, so it becomes an Other error with
// a text that says so. An error of another kind, such as the timeout here, has to come through
// with kind and text untouched.
TEST(PairEof, OnlyTheEndOfTheStreamIsMapped) {
  const Error eof = map_eof_error(Error{ErrorKind::UnexpectedEof, "x"});
  EXPECT_EQ(eof.kind, ErrorKind::Other);
  EXPECT_EQ(eof.text, text(TextId::TabletClosedPairing));
  const Error other = map_eof_error(Error{ErrorKind::TimedOut, "slow"});
  EXPECT_EQ(other.kind, ErrorKind::TimedOut);
  EXPECT_EQ(other.text, "slow");
}

// The pairing of the known answers, byte for byte, with the PC's nonce scripted.
TEST(PairingTranscript, BytesOnTheWire) {
  const auto tablet = [](size_t i) {
    return answer_bytes("transcripts.pairing.tablet_to_pc[" + std::to_string(i) + "]");
  };
  std::vector<uint8_t> first = tablet(0);
  const auto commitment = tablet(1);
  first.insert(first.end(), commitment.begin(), commitment.end());
  // The expected sizes are those of the PC's three messages: 82 bytes of hello, 16 of nonce and 32
  // of confirmation. The tablet's key and commitment form one send, as no PC message comes between
  // them.
  ReplayPeer peer({ReplayPeer::expect(82), ReplayPeer::send(first), ReplayPeer::expect(16),
                   ReplayPeer::send(tablet(2)), ReplayPeer::expect(32), ReplayPeer::send(tablet(3)),
                   ReplayPeer::expect_end()});
  platform::script_random_bytes(answer_bytes("key_schedule.pc_nonce"));
  TabletInfo info;
  info.id = answer("key_schedule.tablet_id");
  info.ip = testkit::loopback_ip();
  info.port = peer.port();
  std::vector<bool> flags;
  const auto key = pair_tablet(
      info, answer("transcripts.pairing.pc_name"), answer_scalar("key_schedule.pc_scalar"),
      [&](bool wrong) {
        flags.push_back(wrong);
        return std::optional(code_of(answer("transcripts.pairing.code_shown_on_tablet")));
      });
  // Cleared before the first ASSERT, which could return from the test and leave the scripted bytes
  // in place for a later one.
  platform::clear_random_script();
  ASSERT_OK(key);
  EXPECT_EQ(hex_string(*key), answer("key_schedule.tablet_public_key"));
  // A single false: the user was asked once, and no wrong code came before.
  EXPECT_EQ(flags, std::vector<bool>{false});
  const auto& sent = peer.received();
  // Three messages plus an entry for expect_end, so index 3 holds whatever arrived after the
  // confirmation.
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hex_string(sent[i]),
              answer("transcripts.pairing.pc_to_tablet[" + std::to_string(i) + "]"));
  }
  EXPECT_TRUE(sent[3].empty()) << "nothing follows the PC's confirmation";
}

// The tablet's side of the known pairing, step by step, with its confirmation as given.
std::vector<ReplayPeer::Step> pairing_steps(const std::vector<uint8_t>& tablet_confirmation) {
  const auto tablet = [](size_t i) {
    return answer_bytes("transcripts.pairing.tablet_to_pc[" + std::to_string(i) + "]");
  };
  std::vector<uint8_t> first = tablet(0);
  const auto commitment = tablet(1);
  first.insert(first.end(), commitment.begin(), commitment.end());
  return {ReplayPeer::expect(82),  ReplayPeer::send(first),
          ReplayPeer::expect(16),  ReplayPeer::send(tablet(2)),
          ReplayPeer::expect(32),  ReplayPeer::send(tablet_confirmation),
          ReplayPeer::expect_end()};
}

// Wrong codes are the PC's own business: the tablet sees exactly the bytes of a pairing whose
// first code was right, nothing for the wrong tries, and the PC's confirmation only after the
// right code.
TEST(PairingWire, WrongCodesSendNothingBeforeTheNextTry) {
  ReplayPeer peer(pairing_steps(answer_bytes("transcripts.pairing.tablet_to_pc[3]")));
  platform::script_random_bytes(answer_bytes("key_schedule.pc_nonce"));
  PairCode wrong = code_of(answer("transcripts.pairing.code_shown_on_tablet"));
  // Changes the last digit only, wrapping from '9' to '0', so the result is still six digits and
  // sure to differ: a code ending in 4 would end in 5.
  wrong[5] = wrong[5] == '9' ? '0' : static_cast<uint8_t>(wrong[5] + 1);
  std::vector<bool> flags;
  const auto key = pair_tablet(
      testkit::known_tablet_at(peer.port()), answer("transcripts.pairing.pc_name"),
      answer_scalar("key_schedule.pc_scalar"), [&](bool wrong_code) {
        flags.push_back(wrong_code);
        // The flag is pushed first, so the size is the number of the current call: calls 1 and 2
        // return the wrong code and call 3 the right one. As the flag reports on the try before,
        // the list becomes false, true, true.
        if (flags.size() < 3) return std::optional(wrong);
        return std::optional(code_of(answer("transcripts.pairing.code_shown_on_tablet")));
      });
  platform::clear_random_script();
  ASSERT_TRUE(key.has_value()) << key.error().text;
  EXPECT_EQ(flags, (std::vector<bool>{false, true, true}));
  const auto& sent = peer.received();
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hex_string(sent[i]),
              answer("transcripts.pairing.pc_to_tablet[" + std::to_string(i) + "]"));
  }
  EXPECT_TRUE(sent[3].empty());
}

// A cancelled code sends nothing after the PC's nonce either.
TEST(PairingWire, CancelledCodeSendsNothingAfterTheNonce) {
  // The list stops after the tablet's second send, the last thing the PC needs before it asks for
  // the code. An empty confirmation will do for pairing_steps because the step that holds it is
  // not used.
  ReplayPeer peer({ReplayPeer::expect(82), pairing_steps({})[1], ReplayPeer::expect(16),
                   pairing_steps({})[3], ReplayPeer::expect_end()});
  platform::script_random_bytes(answer_bytes("key_schedule.pc_nonce"));
  const auto key = pair_tablet(
      testkit::known_tablet_at(peer.port()), answer("transcripts.pairing.pc_name"),
      answer_scalar("key_schedule.pc_scalar"), [](bool) { return std::optional<PairCode>{}; });
  platform::clear_random_script();
  ASSERT_FALSE(key.has_value());
  EXPECT_TRUE(is_pairing_cancelled(key.error()));
  const auto& sent = peer.received();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(hex_string(sent[1]), answer("transcripts.pairing.pc_to_tablet[1]"));
  EXPECT_TRUE(sent[2].empty());
}

// After a tablet confirmation that is wrong in any byte the PC sends nothing more.
TEST(PairingWire, NothingAfterAWrongTabletConfirmation) {
  // The first, an inner and the last byte, so that a comparison covering only part of the
  // confirmation would be noticed. The PC has sent its own confirmation by then, which is why
  // sent[2] is still the known one.
  for (const size_t byte : {size_t{0}, size_t{13}, size_t{31}}) {
    std::vector<uint8_t> confirmation = answer_bytes("transcripts.pairing.tablet_to_pc[3]");
    confirmation[byte] ^= 0x80;
    ReplayPeer peer(pairing_steps(confirmation));
    platform::script_random_bytes(answer_bytes("key_schedule.pc_nonce"));
    const auto key = pair_tablet(
        testkit::known_tablet_at(peer.port()), answer("transcripts.pairing.pc_name"),
        answer_scalar("key_schedule.pc_scalar"), [](bool) {
          return std::optional(code_of(answer("transcripts.pairing.code_shown_on_tablet")));
        });
    platform::clear_random_script();
    ASSERT_FALSE(key.has_value()) << byte;
    EXPECT_EQ(key.error().text, text(TextId::CouldNotConfirmPairing));
    const auto& sent = peer.received();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(hex_string(sent[2]), answer("transcripts.pairing.pc_to_tablet[2]"));
    EXPECT_TRUE(sent[3].empty()) << "byte " << byte;
  }
}

TEST(PairingChecks, KeyNotMatchingTheAnnouncedIdIsRefusedBeforeTheNonce) {
  std::string upper = answer("key_schedule.tablet_id");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The id has to match in full and in case: an upper-cased copy, one with a character too many
  // and a short one are all refused. The peer's list ends after the key arrives, so a nonce sent
  // by the PC would show up in the last entry.
  for (const std::string& id : {upper, answer("key_schedule.tablet_id") + "0", std::string("14")}) {
    std::vector<uint8_t> first = answer_bytes("key_schedule.tablet_public_key");
    // Extends the 65-byte key to the 97 bytes of key and commitment. What the commitment holds
    // makes no difference, as the id check fails before it could be opened.
    first.resize(65 + 32, 0x33);
    ReplayPeer peer({ReplayPeer::expect(82), ReplayPeer::send(first), ReplayPeer::expect_end()});
    TabletInfo info;
    info.id = id;
    info.ip = testkit::loopback_ip();
    info.port = peer.port();
    bool prompted = false;
    const auto key =
        pair_tablet(info, "DESKTOP-7Q2", answer_scalar("key_schedule.pc_scalar"), [&](bool) {
          prompted = true;
          return std::optional<PairCode>{};
        });
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(key.error().text, text(TextId::KeyDoesNotMatchName));
    EXPECT_FALSE(prompted);
    EXPECT_TRUE(peer.received().back().empty()) << id;
  }
}

TEST(PairingChecks, InvalidTabletKeyWithAMatchingId) {
  const std::vector<uint8_t> invalid = answer_bytes("p256.invalid_public_keys[5].public_key");
  PublicKey key{};
  std::copy(invalid.begin(), invalid.end(), key.begin());
  std::vector<uint8_t> first(invalid);
  first.resize(65 + 32, 0x44);
  ReplayPeer peer({ReplayPeer::expect(82), ReplayPeer::send(first), ReplayPeer::expect_end()});
  TabletInfo info;
  // The id is derived from the invalid key itself, so the comparison tested above succeeds and the
  // refusal has to come from the check of the key.
  info.id = tablet_id(key);
  info.ip = testkit::loopback_ip();
  info.port = peer.port();
  const auto result = pair_tablet(info, "DESKTOP-7Q2", answer_scalar("key_schedule.pc_scalar"),
                                  [](bool) { return std::optional<PairCode>{}; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::InvalidData);
  EXPECT_EQ(result.error().text, text(TextId::InvalidPublicKey));
}

TEST(PairingWithTablet, PairsAndTheTabletRemembersThePc) {
  TabletFixture tablet;
  const auto key =
      pair_tablet(tablet.info(), "DESKTOP-7Q2", tablet.pc_secret(), tablet.typing_prompt());
  ASSERT_OK(key);
  EXPECT_EQ(*key, tablet.tablet_key());
  EXPECT_EQ(tablet.flags, std::vector<bool>{false});
  // The tablet may still be finishing when pair_tablet returns, so the test waits for this event
  // before it looks at known. The hello was logged earlier in the exchange and needs no wait.
  EXPECT_TRUE(tablet.log.wait_event("paired pc=" + answer("p256.keys[0].tablet_id")));
  EXPECT_TRUE(tablet.known.knows(answer_key("key_schedule.pc_public_key")));
  EXPECT_EQ(tablet.log.events_with("pair-hello").at(0),
            "pair-hello name=DESKTOP-7Q2 pc=" + answer("p256.keys[0].tablet_id"));
}

TEST(PairingWithTablet, WrongCodesAskAgainUntilTheRightOne) {
  TabletFixture tablet;
  int calls = 0;
  const auto key = pair_tablet(tablet.info(), "PC", tablet.pc_secret(), [&](bool wrong) {
    tablet.flags.push_back(wrong);
    PairCode code = *tablet.log.wait_code();
    // Calls 1 and 2 spoil the last digit of the code the tablet shows; call 3 passes it on
    // unchanged.
    if (++calls < 3) code[5] = code[5] == '9' ? '0' : static_cast<uint8_t>(code[5] + 1);
    return std::optional(code);
  });
  ASSERT_OK(key);
  EXPECT_EQ(tablet.flags, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(tablet.log.wait_event("paired"));
}

TEST(PairingWithTablet, CancelledPromptIsInterrupted) {
  TabletFixture tablet;
  const auto key = pair_tablet(tablet.info(), "PC", tablet.pc_secret(),
                               [](bool) { return std::optional<PairCode>{}; });
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().kind, ErrorKind::Interrupted);
  EXPECT_EQ(key.error().text, "vazgeçildi");
  // The connection was closed: the tablet never got a confirmation.
  EXPECT_TRUE(tablet.log.wait_event("pair-failed no confirmation"));
  // Read after the wait, when the tablet has already given up on this pairing.
  EXPECT_EQ(tablet.known.size(), 0u);
}

TEST(PairingErrors, OnlyAPromptWithoutCodeCountsAsCancelled) {
  EXPECT_TRUE(is_pairing_cancelled(pairing_cancelled_error()));
  // These can end a pairing too, but none is the user's choice. Counting one as cancelled would
  // present a failure as a decision.
  const Error others[] = {
      map_eof_error(unexpected_eof_error()),
      invalid_data_error(text(TextId::BrokeCommitment)),
      platform::os_error(testkit::TIMED_OUT_CODE),
      platform::os_error(testkit::CONNECTION_RESET_CODE),
      // A system call that was interrupted (or, on Windows, cancelled) is never a cancel.
      platform::os_error(testkit::INTERRUPTED_CODE),
  };
  for (const Error& error : others) {
    EXPECT_FALSE(is_pairing_cancelled(error)) << describe_error(error);
  }
}

// One way for the tablet to go wrong and the error pair_tablet has to return for it; prompted
// tells whether the exchange got as far as asking for the code.
struct MisbehaviourCase {
  Misbehaviour misbehaviour;
  ErrorKind kind;
  std::string text;
  bool prompted;
};

TEST(PairingWithTablet, MisbehavingTablets) {
  // The last column fixes the order of the checks: a broken commitment is noticed before the user
  // is asked, while a wrong confirmation comes after the code. The text for a reset is taken from
  // the platform, since systems word it differently.
  const MisbehaviourCase cases[] = {
      {Misbehaviour::Decline, ErrorKind::Other, std::string(text(TextId::TabletClosedPairing)),
       true},
      {Misbehaviour::CloseAfterHello, ErrorKind::Other,
       std::string(text(TextId::TabletClosedPairing)), false},
      {Misbehaviour::BrokenCommitment, ErrorKind::InvalidData,
       std::string(text(TextId::BrokeCommitment)), false},
      {Misbehaviour::WrongConfirmation, ErrorKind::InvalidData,
       std::string(text(TextId::CouldNotConfirmPairing)), true},
      {Misbehaviour::Reset, ErrorKind::Other,
       platform::os_error(testkit::CONNECTION_RESET_CODE).text, false},
  };
  for (const auto& c : cases) {
    TabletFixture tablet(c.misbehaviour);
    bool prompted = false;
    const auto key = pair_tablet(tablet.info(), "PC", tablet.pc_secret(), [&](bool) {
      prompted = true;
      // A declining tablet shows its code and closes; the user types it all the same.
      if (c.misbehaviour == Misbehaviour::Decline) {
        // Waiting here puts the decline before the PC's confirmation, so the outcome does not
        // depend on which side is faster.
        EXPECT_TRUE(tablet.log.wait_event("pair-declined"));
      }
      return tablet.log.wait_code();
    });
    const auto name = emulator::misbehaviour_name(c.misbehaviour);
    ASSERT_FALSE(key.has_value()) << name;
    if (c.misbehaviour == Misbehaviour::Reset && testkit::running_under_wine() &&
        key.error().text == text(TextId::TabletClosedPairing)) {
      // Wine sometimes reports a reset that arrives during a blocking receive as the end of
      // the stream; Windows and Linux report the reset itself.
      continue;
    }
    EXPECT_EQ(key.error().kind, c.kind) << name << ": " << key.error().text;
    EXPECT_EQ(key.error().text, c.text) << name;
    EXPECT_EQ(prompted, c.prompted) << name;
  }
}

// The silence comes before the prompt, so typing_prompt records no flag. Unlike a closed
// connection, a timeout keeps the system's own text.
TEST(PairingWithTablet, SilentTabletTimesOut) {
  TabletFixture tablet(Misbehaviour::Silence);
  const auto key = pair_tablet(tablet.info(), "PC", tablet.pc_secret(), tablet.typing_prompt());
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().kind, ErrorKind::TimedOut);
  EXPECT_EQ(key.error().text, platform::os_error(testkit::TIMED_OUT_CODE).text);
  EXPECT_TRUE(tablet.flags.empty());
}

}  // namespace
}  // namespace ovelt

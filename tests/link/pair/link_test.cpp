/*
 * Tests the PC's side of the secure link, from the handshake to the records that follow it. Some
 * tests use a ReplayPeer, which plays a fixed list of steps and keeps what it received, so the
 * bytes on the wire can be compared with the known answers. Others use a TabletFixture, which
 * takes part in pairing and linking and logs events to wait for. Where exact bytes matter, the
 * random source is scripted before the link is opened and cleared straight after. The last test
 * needs only a listener that never accepts.
 */
#include "pair/secure_link.h"

#include <gtest/gtest.h>

#include "known_answers.h"
#include "pair/pairing.h"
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
using testkit::answer_count;
using testkit::answer_key;
using testkit::answer_scalar;
using testkit::ReplayPeer;
using testkit::TabletFixture;

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Gives the sealed bytes of record i as they travel; the transcript keeps the plain payload of the
// same record beside them.
std::vector<uint8_t> wire_of(std::string_view side, size_t i) {
  return answer_bytes("transcripts.link." + std::string(side) + "[" + std::to_string(i) + "].wire");
}

// The link of the known answers byte for byte, then the records of both directions.
TEST(LinkTranscript, BytesOnTheWire) {
  const size_t pc_records = answer_count("transcripts.link.pc_records");
  const size_t tablet_records = answer_count("transcripts.link.tablet_records");
  size_t pc_wire_size = 0;
  std::vector<uint8_t> tablet_wire;
  // TCP keeps no record boundaries, so the peer waits for the records of the PC as one run of
  // bytes, and the sum of their sizes tells it when to go on.
  for (size_t i = 0; i < pc_records; ++i) pc_wire_size += wire_of("pc_records", i).size();
  for (size_t i = 0; i < tablet_records; ++i) {
    const auto wire = wire_of("tablet_records", i);
    tablet_wire.insert(tablet_wire.end(), wire.begin(), wire.end());
  }
  ReplayPeer peer({ReplayPeer::expect(135),
                   ReplayPeer::send(joined({answer_bytes("transcripts.link.tablet_to_pc[0]"),
                                            answer_bytes("transcripts.link.tablet_to_pc[1]")})),
                   ReplayPeer::expect(32), ReplayPeer::expect(pc_wire_size),
                   ReplayPeer::send(tablet_wire), ReplayPeer::expect_end()});
  // The ephemeral scalar is the random input of the handshake. With it fixed, the hello, the
  // confirmation and the link key can be compared with the known answers.
  platform::script_random_bytes(answer_bytes("key_schedule.pc_ephemeral_scalar"));
  auto connection = open_secure_link(testkit::known_tablet_at(peer.port()),
                                     answer_scalar("key_schedule.pc_scalar"),
                                     answer_key("key_schedule.tablet_public_key"));
  // Cleared before the assertion, which may leave the test: a script left behind would feed its
  // bytes to later tests.
  platform::clear_random_script();
  ASSERT_OK(connection);
  EXPECT_EQ(hex_string(connection->link.link_key), answer("key_schedule.link_key"));
  // The handshake uses up no record numbers: both directions start at 0, as the records of the
  // transcript do.
  EXPECT_EQ(connection->link.send.counter, 0u);
  EXPECT_EQ(connection->link.receive.counter, 0u);

  // All the writes come before the first read, because the peer sends its records only after the
  // last byte of the PC's records has arrived. Reading first would leave both sides waiting.
  for (size_t i = 0; i < pc_records; ++i) {
    const auto payload =
        answer_bytes("transcripts.link.pc_records[" + std::to_string(i) + "].payload");
    ASSERT_TRUE(write_record(connection->link.send, connection->socket, payload).has_value());
  }
  // SocketReader takes over the socket it is given, so it gets a duplicate and the connection
  // keeps its own.
  auto duplicate = connection->socket.duplicate();
  ASSERT_OK(duplicate);
  SocketReader reader(std::move(*duplicate));
  for (size_t i = 0; i < tablet_records; ++i) {
    const auto payload = read_record(connection->link.receive, reader);
    // The outer result holds an error, the inner optional is empty when there is no record to
    // give; both must be ruled out before the payload is read.
    ASSERT_TRUE(payload.has_value() && payload->has_value()) << i;
    EXPECT_EQ(hex_string(**payload),
              answer("transcripts.link.tablet_records[" + std::to_string(i) + "].payload"));
  }
  // The connection ends only when both handles to it are closed, and the peer's last step waits
  // for that end.
  connection->socket.close();
  reader.socket().close();

  // There is one entry for each step that expects something: the hello, the confirmation, the
  // records, and an empty one for the end of the stream.
  const auto& sent = peer.received();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(hex_string(sent[0]), answer("transcripts.link.pc_to_tablet[0]"));
  EXPECT_EQ(hex_string(sent[1]), answer("transcripts.link.pc_to_tablet[1]"));
  std::string pc_wire;
  for (size_t i = 0; i < pc_records; ++i) pc_wire += hex_string(wire_of("pc_records", i));
  EXPECT_EQ(hex_string(sent[2]), pc_wire);
  EXPECT_TRUE(sent[3].empty());
}

// One scripted tablet and the error it must cause. An empty text means that only the kind is
// compared.
struct ReplayCase {
  const char* name;
  std::vector<ReplayPeer::Step> steps;
  ErrorKind kind;
  std::string text;
};

TEST(LinkChecks, TabletsEndingTheHandshakeEarly) {
  const auto ephemeral = answer_bytes("transcripts.link.tablet_to_pc[0]");
  const auto confirmation = answer_bytes("transcripts.link.tablet_to_pc[1]");
  const std::string not_known(text(TextId::TabletDoesNotKnowPc));
  std::vector<ReplayCase> cases;
  cases.push_back({"closes after the hello",
                   {ReplayPeer::expect(135), ReplayPeer::close()},
                   ErrorKind::PermissionDenied,
                   not_known});
  // Thirty of the 65 bytes of the ephemeral key still count as no answer, so the error is the same
  // as for a close right after the hello. Once the whole key has arrived, as in the next case, an
  // early end is UnexpectedEof.
  cases.push_back(
      {"closes after 30 bytes",
       {ReplayPeer::expect(135),
        ReplayPeer::send(std::vector<uint8_t>(ephemeral.begin(), ephemeral.begin() + 30)),
        ReplayPeer::close()},
       ErrorKind::PermissionDenied,
       not_known});
  cases.push_back({"closes after its ephemeral key",
                   {ReplayPeer::expect(135), ReplayPeer::send(ephemeral), ReplayPeer::close()},
                   ErrorKind::UnexpectedEof,
                   ""});
  cases.push_back({"resets",
                   {ReplayPeer::expect(135), ReplayPeer::reset()},
                   ErrorKind::Other,
                   platform::os_error(testkit::CONNECTION_RESET_CODE).text});
  // The confirmation is sent along with the bad key, so that the stream does not end early and
  // hide the key error behind UnexpectedEof.
  cases.push_back({"sends a key off the curve",
                   {ReplayPeer::expect(135),
                    ReplayPeer::send(joined(
                        {answer_bytes("p256.invalid_public_keys[5].public_key"), confirmation})),
                    ReplayPeer::expect_end()},
                   ErrorKind::InvalidData,
                   std::string(text(TextId::InvalidPublicKey))});
  for (auto& c : cases) {
    ReplayPeer peer(c.steps);
    const auto connection = open_secure_link(testkit::known_tablet_at(peer.port()),
                                             answer_scalar("key_schedule.pc_scalar"),
                                             answer_key("key_schedule.tablet_public_key"));
    ASSERT_FALSE(connection.has_value()) << c.name;
    if (c.kind == ErrorKind::Other && testkit::running_under_wine() &&
        connection.error().text == not_known) {
      // Wine sometimes reports a reset that arrives during a blocking receive as the end of
      // the stream; Windows and Linux report the reset itself.
      continue;
    }
    EXPECT_EQ(connection.error().kind, c.kind) << c.name << ": " << connection.error().text;
    if (!c.text.empty()) {
      EXPECT_EQ(connection.error().text, c.text) << c.name;
    }
  }
}

// After a tablet confirmation that is wrong in any byte the PC sends nothing after its hello:
// no confirmation of its own, no record.
TEST(LinkWire, NothingAfterAWrongTabletConfirmation) {
  // The first, a middle and the last of the 32 bytes: a comparison that covered only part of the
  // confirmation would miss one of them.
  for (const size_t byte : {size_t{0}, size_t{16}, size_t{31}}) {
    std::vector<uint8_t> tablet = joined({answer_bytes("transcripts.link.tablet_to_pc[0]"),
                                          answer_bytes("transcripts.link.tablet_to_pc[1]")});
    // The confirmation follows the 65 bytes of the ephemeral key, so byte 16 is at index 81.
    // Flipping one bit always changes the byte.
    tablet[65 + byte] ^= 0x01;
    ReplayPeer peer({ReplayPeer::expect(135), ReplayPeer::send(tablet), ReplayPeer::expect_end()});
    // With the known scalar the confirmation would be right but for the flipped bit, so that bit
    // alone causes the refusal.
    platform::script_random_bytes(answer_bytes("key_schedule.pc_ephemeral_scalar"));
    const auto connection = open_secure_link(testkit::known_tablet_at(peer.port()),
                                             answer_scalar("key_schedule.pc_scalar"),
                                             answer_key("key_schedule.tablet_public_key"));
    platform::clear_random_script();
    ASSERT_FALSE(connection.has_value()) << byte;
    EXPECT_EQ(connection.error().kind, ErrorKind::PermissionDenied);
    EXPECT_EQ(connection.error().text, text(TextId::TabletCouldNotProveIdentity));
    const auto& sent = peer.received();
    // The peer expects the end directly after its send, so a confirmation or record from the PC
    // would show up in the second entry.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(hex_string(sent[0]), answer("transcripts.link.pc_to_tablet[0]"));
    EXPECT_TRUE(sent[1].empty()) << "byte " << byte;
  }
}

TEST(LinkChecks, StoredKeyIsParsedOnlyAfterBothReads) {
  const auto invalid = answer_bytes("p256.invalid_public_keys[5].public_key");
  PublicKey stored{};
  std::copy(invalid.begin(), invalid.end(), stored.begin());
  {
    // Only the ephemeral key comes: the end of the stream is reported, not the stored key.
    ReplayPeer peer({ReplayPeer::expect(135),
                     ReplayPeer::send(answer_bytes("transcripts.link.tablet_to_pc[0]")),
                     ReplayPeer::close()});
    const auto connection = open_secure_link(testkit::known_tablet_at(peer.port()),
                                             answer_scalar("key_schedule.pc_scalar"), stored);
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error().kind, ErrorKind::UnexpectedEof);
  }
  // Here both reads succeed, so the stored key is reached. No random bytes are scripted, so the
  // replayed confirmation does not fit this handshake either; InvalidData instead of
  // PermissionDenied shows that the key is checked before the confirmation.
  ReplayPeer peer({ReplayPeer::expect(135),
                   ReplayPeer::send(joined({answer_bytes("transcripts.link.tablet_to_pc[0]"),
                                            answer_bytes("transcripts.link.tablet_to_pc[1]")})),
                   ReplayPeer::expect_end()});
  const auto connection = open_secure_link(testkit::known_tablet_at(peer.port()),
                                           answer_scalar("key_schedule.pc_scalar"), stored);
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().kind, ErrorKind::InvalidData);
  EXPECT_EQ(connection.error().text, text(TextId::InvalidPublicKey));
  EXPECT_TRUE(peer.received().back().empty()) << "the PC sends nothing after its hello";
}

TEST(LinkWithTablet, RecordsTravelBothWaysAfterPairing) {
  const std::vector<uint8_t> orientation = {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> command = {0xFE, 0x01};
  // Each entry is a delay and a payload that the tablet sends once linked; the second comes later,
  // so the reader also has to wait for a record.
  TabletFixture tablet(Misbehaviour::None, {{std::chrono::milliseconds(0), orientation},
                                            {std::chrono::milliseconds(20), command}});
  const auto key = pair_tablet(tablet.info(), "PC", tablet.pc_secret(), tablet.typing_prompt());
  ASSERT_OK(key);
  // The key that pairing returned is the one the link checks the tablet against, so this also
  // shows that the two steps fit together.
  auto connection = open_secure_link(tablet.info(), tablet.pc_secret(), *key);
  ASSERT_OK(connection);

  const std::vector<uint8_t> frame = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84};
  ASSERT_TRUE(write_record(connection->link.send, connection->socket, frame).has_value());
  ASSERT_TRUE(
      write_record(connection->link.send, connection->socket, std::vector<uint8_t>{0xFF, 0x01})
          .has_value());
  // The frame arrives as video, counted in bytes, while the two-byte record is logged as an event
  // of its own.
  EXPECT_EQ(tablet.log.wait_video(frame.size()), frame);
  EXPECT_TRUE(tablet.log.wait_event("record ff01"));

  auto duplicate = connection->socket.duplicate();
  ASSERT_TRUE(duplicate.has_value());
  SocketReader reader(std::move(*duplicate));
  // The records have to be read in the order they were sent, since the receive state counts them.
  for (const auto& expected : {orientation, command}) {
    const auto payload = read_record(connection->link.receive, reader);
    ASSERT_TRUE(payload.has_value() && payload->has_value());
    EXPECT_EQ(**payload, expected);
  }
  // Shutting the connection down through another duplicate ends the reader's stream.
  auto other = connection->socket.duplicate();
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(other->shutdown_both().has_value());
  const auto end = read_record(connection->link.receive, reader);
  // Whether the cut shows as an error or as a plain end of the stream is left open; what matters
  // is that the read returns without a payload.
  EXPECT_TRUE(!end.has_value() || !end->has_value());
  EXPECT_TRUE(tablet.log.wait_event("link-closed"));
}

// The tablet side with the known answers' nonce and ephemeral key reaches the known values.
TEST(LinkWithTablet, TabletSideWithFixedValuesGivesTheKnownKeys) {
  auto options = TabletFixture::options_of(Misbehaviour::None);
  options.nonce = testkit::answer_array<16>("key_schedule.tablet_nonce");
  options.ephemeral = answer_scalar("key_schedule.tablet_ephemeral_scalar");
  TabletFixture tablet(std::move(options));
  // The two scripts are used up in this order: pairing draws the nonce, then opening the link
  // draws the ephemeral scalar. Swapped, they would change the pair code and the link key.
  platform::script_random_bytes(answer_bytes("key_schedule.pc_nonce"));
  platform::script_random_bytes(answer_bytes("key_schedule.pc_ephemeral_scalar"));
  const auto key = pair_tablet(tablet.info(), "PC", tablet.pc_secret(), tablet.typing_prompt());
  ASSERT_OK(key);
  EXPECT_TRUE(tablet.log.wait_event("code " + answer("key_schedule.pair_code")));
  const auto connection = open_secure_link(tablet.info(), tablet.pc_secret(), *key);
  platform::clear_random_script();
  ASSERT_OK(connection);
  EXPECT_EQ(hex_string(connection->link.link_key), answer("key_schedule.link_key"));
}

TEST(LinkWithTablet, UnknownPcIsRefused) {
  // The fixture has neither been paired nor told of the PC, so the tablet ends the connection
  // after the hello. The PC sees only that end, and reports it as not being known.
  TabletFixture tablet;
  const auto connection = open_secure_link(tablet.info(), tablet.pc_secret(), tablet.tablet_key());
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().kind, ErrorKind::PermissionDenied);
  EXPECT_EQ(connection.error().text, text(TextId::TabletDoesNotKnowPc));
  EXPECT_TRUE(tablet.log.wait_event("unknown-pc"));
}

TEST(LinkWithTablet, MisbehavingTablets) {
  struct Case {
    Misbehaviour misbehaviour;
    ErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {Misbehaviour::CloseAfterHello, ErrorKind::PermissionDenied,
       std::string(text(TextId::TabletDoesNotKnowPc))},
      {Misbehaviour::WrongConfirmation, ErrorKind::PermissionDenied,
       std::string(text(TextId::TabletCouldNotProveIdentity))},
      {Misbehaviour::Reset, ErrorKind::Other,
       platform::os_error(testkit::CONNECTION_RESET_CODE).text},
  };
  for (const auto& c : cases) {
    TabletFixture tablet(c.misbehaviour);
    // Without this the tablet would refuse the PC as unknown, and the CloseAfterHello case would
    // pass for the wrong reason, as its error is the same.
    tablet.know_the_pc();
    const auto connection =
        open_secure_link(tablet.info(), tablet.pc_secret(), tablet.tablet_key());
    const auto name = emulator::misbehaviour_name(c.misbehaviour);
    ASSERT_FALSE(connection.has_value()) << name;
    if (c.misbehaviour == Misbehaviour::Reset && testkit::running_under_wine() &&
        connection.error().text == text(TextId::TabletDoesNotKnowPc)) {
      // Wine sometimes reports a reset that arrives during a blocking receive as the end of
      // the stream; Windows and Linux report the reset itself.
      continue;
    }
    EXPECT_EQ(connection.error().kind, c.kind) << name << ": " << connection.error().text;
    EXPECT_EQ(connection.error().text, c.text) << name;
    // The tablet's log shows the other side of the refusal: the PC's confirmation never came.
    if (c.misbehaviour == Misbehaviour::WrongConfirmation) {
      EXPECT_TRUE(tablet.log.wait_event("link-failed no confirmation"));
    }
  }
}

// The handshake itself succeeds here and only the record is spoiled, so the error must come from
// read_record and not from open_secure_link.
TEST(LinkWithTablet, BadRecordFailsVerification) {
  TabletFixture tablet(Misbehaviour::BadRecord, {{std::chrono::milliseconds(0), {0xFE, 0x01}}});
  tablet.know_the_pc();
  auto connection = open_secure_link(tablet.info(), tablet.pc_secret(), tablet.tablet_key());
  ASSERT_OK(connection);
  // Nothing is written on this link, so the socket itself can move into the reader and no
  // duplicate is needed.
  SocketReader reader(std::move(connection->socket));
  const auto payload = read_record(connection->link.receive, reader);
  ASSERT_FALSE(payload.has_value());
  EXPECT_EQ(payload.error().kind, ErrorKind::InvalidData);
  EXPECT_EQ(payload.error().text, text(TextId::RecordFailedVerification));
}

TEST(LinkWithTablet, EveryLinkHasANewEphemeralKey) {
  TabletFixture tablet;
  tablet.know_the_pc();
  // No random bytes are scripted, so each round draws a fresh ephemeral key. The connection goes
  // out of scope at the end of its round, which closes the link before the next one opens.
  for (int i = 0; i < 2; ++i) {
    auto connection = open_secure_link(tablet.info(), tablet.pc_secret(), tablet.tablet_key());
    ASSERT_OK(connection);
  }
  // Both handshakes have succeeded by now, so the tablet has already taken in both hellos when the
  // log is read.
  ASSERT_TRUE(tablet.log.wait_event("link-closed"));
  const auto hellos = tablet.log.events_with("link-hello");
  ASSERT_EQ(hellos.size(), 2u);
  EXPECT_NE(hellos[0], hellos[1]);
}

TEST(LinkWithTablet, SilentTabletTimesOut) {
  // The tablet stays silent after connecting, so it is the read of the handshake that runs out of
  // time. The test takes as long as that time-out.
  TabletFixture tablet(Misbehaviour::Silence);
  tablet.know_the_pc();
  const auto connection = open_secure_link(tablet.info(), tablet.pc_secret(), tablet.tablet_key());
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().kind, ErrorKind::TimedOut);
  EXPECT_EQ(connection.error().text, platform::os_error(testkit::TIMED_OUT_CODE).text);
}

TEST(ConnectTablet, NothingAcceptingWithinThreeSecondsIsATimeOut) {
  // A listener whose queue is full drops further connection requests unanswered.
  auto listener = platform::TcpListener::bind({testkit::loopback_ip(), 0}, 0);
  ASSERT_TRUE(listener.has_value());
  const auto port = listener->local_address()->port;
  std::vector<platform::TcpSocket> queued;
  std::optional<Error> error;
  // How many connections a queue of length 0 still takes differs between systems, so the loop goes
  // on until one attempt fails. If all eight were taken, error would stay empty and the assertion
  // below would fail.
  for (int i = 0; i < 8 && !error; ++i) {
    auto socket = connect_tablet(testkit::known_tablet_at(port));
    if (socket) {
      // Kept open until the test ends, so that the connections already made go on filling the
      // queue.
      queued.push_back(std::move(*socket));
    } else {
      error = socket.error();
    }
  }
  ASSERT_TRUE(error.has_value());
  // Only the kind of the error is checked; the time that passed is not measured.
  EXPECT_EQ(error->kind, ErrorKind::TimedOut) << error->text;
}

}  // namespace
}  // namespace ovelt

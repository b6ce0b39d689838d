/*
 * Tests the encrypted records of the link: a 4-byte length, the ciphertext and a 16-byte tag,
 * sealed with one key per direction and a counter that forms the nonce and is not sent. Known
 * answers pin the bytes; elsewhere two ciphers made from the same key act as sender and receiver
 * and agree while their counters move in step. RecordStream supplies a loopback connection,
 * written at one end and read through a SocketReader at the other. The RecordBuffer tests repeat
 * sealing, writing and reading with reused storage and expect the same results.
 */
#include "pair/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "known_answers.h"
#include "support/loopback.h"
#include "support/result_assertions.h"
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

// Each call gives a cipher with a counter of its own, starting at 0. Two calls with the same name
// therefore make a sender and its receiver, or a twin that seals the same records again for
// comparison.
RecordCipher cipher_of(std::string_view key_name) {
  auto cipher = RecordCipher::create(answer_array<32>("key_schedule." + std::string(key_name)));
  EXPECT_TRUE(cipher.has_value());
  return std::move(*cipher);
}

// Most significant byte first, as on the wire: 40 becomes 00 00 00 28.
std::vector<uint8_t> length_field(uint32_t length) {
  return {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

// A connection whose far end the test writes to; the PC end is read through a buffered reader.
class RecordStream : public testing::Test {
 protected:
  // Tests with several cases call this again to get a new connection, because the old one may be
  // closed or still hold unread bytes. They also make a new receiving cipher, so that its counter
  // starts at 0 again.
  void SetUp() override {
    auto pair = testkit::loopback_pair();
    far_ = std::move(pair.server);
    reader_.emplace(std::move(pair.client));
  }

  // ASSERT_TRUE returns from this helper only: a failed write is recorded, but the calling test
  // runs on.
  void send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(write_all(far_, bytes).has_value()); }
  // Bytes sent before the close can still be read; the reader meets the end of the stream after
  // them.
  void end_stream() { far_.close(); }

  platform::TcpSocket far_;
  // Optional because a reader takes over a connected socket, and there is none until SetUp has
  // run.
  std::optional<SocketReader> reader_;
};

TEST(Records, NonceIsTheCounterAfterFourZeroBytes) {
  EXPECT_EQ(record_nonce(0), GcmNonce{});
  // The counter fills the last 8 of the 12 bytes in big-endian order: its highest byte, 1, lands
  // at index 4 and its lowest, 8, at index 11.
  EXPECT_EQ(record_nonce(0x0102030405060708), (GcmNonce{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Records, PcRecordsAreTheKnownWireBytes) {
  RecordCipher cipher = cipher_of("pc_to_tablet_key");
  const size_t count = answer_count("transcripts.link.pc_records");
  ASSERT_EQ(count, 4u);
  for (size_t i = 0; i < count; ++i) {
    const std::string at = "transcripts.link.pc_records[" + std::to_string(i) + "].";
    // The known records must be sealed in their order, because the counter moves on by one with
    // each seal, here from 0 to 3, and another value would give another nonce and so other bytes.
    ASSERT_EQ(cipher.counter, std::stoull(answer(at + "counter")));
    const auto record = seal_record(cipher, answer_bytes(at + "payload"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(hex_string(*record), answer(at + "wire")) << at;
  }
  EXPECT_EQ(cipher.counter, 4u);
}

TEST(Records, WriteRecordSendsTheWholeRecord) {
  RecordCipher cipher = cipher_of("pc_to_tablet_key");
  // The nonce comes from the counter alone, so setting it to 2 produces the third known record
  // without sealing the two before it.
  cipher.counter = 2;
  auto pair = testkit::loopback_pair();
  const std::vector<uint8_t> payload = answer_bytes("transcripts.link.pc_records[2].payload");
  std::thread writer([&] { EXPECT_TRUE(write_record(cipher, pair.client, payload).has_value()); });
  const std::vector<uint8_t> wire = answer_bytes("transcripts.link.pc_records[2].wire");
  std::vector<uint8_t> got(wire.size());
  ASSERT_TRUE(read_exact(pair.server, got).has_value());
  writer.join();
  EXPECT_EQ(hex_string(got), hex_string(wire));
  EXPECT_EQ(cipher.counter, 3u);
}

TEST_F(RecordStream, TabletRecordsOpenInOrder) {
  RecordCipher cipher = cipher_of("tablet_to_pc_key");
  std::vector<uint8_t> all;
  const size_t count = answer_count("transcripts.link.tablet_records");
  for (size_t i = 0; i < count; ++i) {
    const auto wire =
        answer_bytes("transcripts.link.tablet_records[" + std::to_string(i) + "].wire");
    all.insert(all.end(), wire.begin(), wire.end());
  }
  // The records arrive back to back and then the stream ends, so read_record has to find each
  // boundary from the length field and leave bytes read ahead for the next call.
  send(all);
  end_stream();
  for (size_t i = 0; i < count; ++i) {
    const auto payload = read_record(cipher, *reader_);
    ASSERT_OK(payload);
    ASSERT_TRUE(payload->has_value());
    EXPECT_EQ(hex_string(**payload),
              answer("transcripts.link.tablet_records[" + std::to_string(i) + "].payload"));
    EXPECT_EQ(cipher.counter, i + 1);
  }
  // An end between two records is a success without a payload, not an error; hence the outer value
  // is checked before the inner one.
  const auto end = read_record(cipher, *reader_);
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->has_value());
}

TEST_F(RecordStream, EmptyPayloadIsARecordOfTwentyBytes) {
  RecordCipher sender = cipher_of("tablet_to_pc_key");
  RecordCipher receiver = cipher_of("tablet_to_pc_key");
  const auto record = seal_record(sender, {});
  ASSERT_TRUE(record.has_value());
  // 4 bytes of length and 16 of tag. The length field counts the ciphertext and the tag but not
  // itself, so it says 16 here.
  EXPECT_EQ(record->size(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(record->begin(), record->begin() + 4), length_field(16));
  send(*record);
  const auto payload = read_record(receiver, *reader_);
  ASSERT_TRUE(payload.has_value() && payload->has_value());
  EXPECT_TRUE((*payload)->empty());
  EXPECT_EQ(receiver.counter, 1u);
}

TEST_F(RecordStream, LargestAcceptedRecord) {
  RecordCipher sender = cipher_of("tablet_to_pc_key");
  RecordCipher receiver = cipher_of("tablet_to_pc_key");
  // The limit applies to the length field, which includes the tag, so the payload may have at most
  // MAX_RECORD_LENGTH - 16 bytes. The fill wraps at 256: index 37 gives 259 - 256 = 3.
  std::vector<uint8_t> payload(MAX_RECORD_LENGTH - 16);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  const auto record = seal_record(sender, payload);
  ASSERT_TRUE(record.has_value());
  // Sent from a second thread, as a record this large may not fit in the socket buffers and the
  // send would then block with nobody reading. The join stands before the assertions because
  // returning with a joinable thread calls std::terminate.
  std::thread writer([&] { send(*record); });
  const auto got = read_record(receiver, *reader_);
  writer.join();
  ASSERT_OK(got);
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ(**got, payload);
}

TEST_F(RecordStream, LengthsOutsideTheBoundsAreBadRecordLengths) {
  // One above the limit, one below the 16 bytes that a tag alone needs, zero, and the largest
  // 32-bit value. The length by itself has to cause the refusal, before the counter moves.
  for (const uint32_t length : {MAX_RECORD_LENGTH + 1, 15u, 0u, 0xFFFFFFFFu}) {
    SetUp();
    RecordCipher receiver = cipher_of("tablet_to_pc_key");
    std::vector<uint8_t> bytes = length_field(length);
    bytes.resize(bytes.size() + 32, 0xAB);
    send(bytes);
    end_stream();
    const auto got = read_record(receiver, *reader_);
    ASSERT_FALSE(got.has_value()) << length;
    EXPECT_EQ(got.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(got.error().text, text(TextId::BadRecordLength));
    EXPECT_EQ(receiver.counter, 0u);
    // Nothing of the body is consumed: every byte after the length field is still there.
    std::vector<uint8_t> rest;
    uint8_t buffer[64];
    while (true) {
      auto n = reader_->read(buffer);
      ASSERT_OK(n);
      if (*n == 0) break;
      rest.insert(rest.end(), buffer, buffer + *n);
    }
    EXPECT_EQ(rest, std::vector<uint8_t>(32, 0xAB)) << length;
  }
}

TEST_F(RecordStream, StreamEndingInsideTheLengthIsTheEnd) {
  // With fewer than four length bytes no record has been announced, so the stop counts as a normal
  // end. Once the length is complete, as in the next test, it is an error.
  for (const size_t bytes : {size_t{0}, size_t{2}, size_t{3}}) {
    SetUp();
    RecordCipher receiver = cipher_of("tablet_to_pc_key");
    std::vector<uint8_t> partial = length_field(40);
    partial.resize(bytes);
    send(partial);
    end_stream();
    const auto got = read_record(receiver, *reader_);
    ASSERT_OK(got) << bytes;
    EXPECT_FALSE(got->has_value()) << bytes;
  }
}

TEST_F(RecordStream, StreamEndingInsideTheBodyIsUnexpectedEof) {
  RecordCipher receiver = cipher_of("tablet_to_pc_key");
  std::vector<uint8_t> bytes = length_field(40);
  // 40 bytes are announced but only 10 follow.
  bytes.resize(bytes.size() + 10, 0x11);
  send(bytes);
  end_stream();
  const auto got = read_record(receiver, *reader_);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, ErrorKind::UnexpectedEof);
}

TEST_F(RecordStream, OneChangedBitFailsVerificationAndKeepsTheCounter) {
  const auto wire = answer_bytes("transcripts.link.tablet_records[1].wire");
  // Index 4 is the first byte after the length field, size - 17 the last one before the tag and
  // size - 1 the last of the tag.
  for (const size_t at : {size_t{4}, wire.size() - 17, wire.size() - 1}) {
    SetUp();
    RecordCipher receiver = cipher_of("tablet_to_pc_key");
    std::vector<uint8_t> changed = wire;
    changed[at] ^= 0x04;
    send(changed);
    const auto got = read_record(receiver, *reader_);
    ASSERT_FALSE(got.has_value()) << at;
    EXPECT_EQ(got.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(got.error().text, text(TextId::RecordFailedVerification));
    EXPECT_EQ(receiver.counter, 0u);
  }
}

TEST_F(RecordStream, RecordsOpenOnlyInTheOrderSealed) {
  RecordCipher sender = cipher_of("tablet_to_pc_key");
  std::vector<std::vector<uint8_t>> records;
  for (uint8_t i = 0; i < 3; ++i) records.push_back(*seal_record(sender, std::vector<uint8_t>{i}));
  RecordCipher receiver = cipher_of("tablet_to_pc_key");
  // This record was sealed with counter 1 while the receiver stands at 0. The record does not
  // carry its counter, so the mismatch can only show as a failed verification.
  send(records[1]);
  const auto out_of_order = read_record(receiver, *reader_);
  ASSERT_FALSE(out_of_order.has_value());
  EXPECT_EQ(out_of_order.error().text, text(TextId::RecordFailedVerification));

  SetUp();
  RecordCipher in_order = cipher_of("tablet_to_pc_key");
  for (const auto& record : records) send(record);
  for (uint8_t i = 0; i < 3; ++i) {
    const auto got = read_record(in_order, *reader_);
    ASSERT_TRUE(got.has_value() && got->has_value());
    EXPECT_EQ(**got, std::vector<uint8_t>{i});
  }
}

TEST(Records, WriteRecordSendsPayloadsTooLargeForAReceiver) {
  auto pair = testkit::loopback_pair();
  RecordCipher sender = cipher_of("pc_to_tablet_key");
  // One byte over the limit, so the length field says MAX_RECORD_LENGTH + 1. write_record does not
  // enforce the bound; the receiver does.
  const std::vector<uint8_t> payload(MAX_RECORD_LENGTH - 16 + 1, 0x5A);
  std::thread writer([&] { EXPECT_TRUE(write_record(sender, pair.client, payload).has_value()); });
  SocketReader reader(std::move(pair.server));
  RecordCipher receiver = cipher_of("pc_to_tablet_key");
  const auto got = read_record(receiver, reader);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text, text(TextId::BadRecordLength));
  // The whole record is on its way: its body follows the length field.
  std::vector<uint8_t> body(payload.size() + 16);
  // The reader may have taken part of the body from the socket along with the length. Those bytes
  // come first and must be used before reading the socket directly, or the body would have a gap
  // at its start. Taking in the whole body also lets the writer finish, so that the join returns.
  size_t have = std::min(reader.buffered().size(), body.size());
  std::copy_n(reader.buffered().begin(), have, body.begin());
  reader.consume(have);
  ASSERT_TRUE(read_exact(reader.socket(), std::span(body).subspan(have)).has_value());
  writer.join();
  EXPECT_EQ(sender.counter, 1u);
}

TEST(Records, FailedSendUsesUpTheCounter) {
  auto pair = testkit::loopback_pair();
  RecordCipher sender = cipher_of("pc_to_tablet_key");
  // Shutting the socket down first makes the write fail. The counter moves to 1 all the same: part
  // of a record may have left before a failure, and sealing other bytes with the same key and
  // nonce would break GCM's protection.
  ASSERT_TRUE(pair.client.shutdown_both().has_value());
  const auto written = write_record(sender, pair.client, std::vector<uint8_t>{0xFF, 0x01});
  EXPECT_FALSE(written.has_value());
  EXPECT_EQ(sender.counter, 1u);
}

// Payload sizes that make a kept buffer grow, shrink back and grow again.
const size_t BUFFER_SIZES[] = {0, 1, 15, 16, 17, 30000, 200078, 5, 0, 31000, 1048560, 3};

std::vector<uint8_t> payload_of(size_t size, uint8_t seed) {
  std::vector<uint8_t> payload(size);
  // i * 31 alone repeats every 256 bytes, so i >> 9 adds 1 for every 512 bytes to expose blocks
  // that were swapped or copied twice. With seed 4, index 0 gives 4 and index 512 gives 5.
  for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 9));
  return payload;
}

TEST(RecordBuffers, RecordsSealedThroughOneBufferAreTheKnownWireBytes) {
  RecordCipher cipher = cipher_of("pc_to_tablet_key");
  RecordBuffer buffer;
  // A large record first, so that the known ones reuse storage that held another record.
  RecordCipher other = cipher_of("tablet_to_pc_key");
  // Uses a second cipher, so the counter of the one under test stays at 0, where the known records
  // begin.
  ASSERT_OK(seal_record(other, payload_of(50000, 1), buffer));
  for (size_t i = 0; i < answer_count("transcripts.link.pc_records"); ++i) {
    const std::string at = "transcripts.link.pc_records[" + std::to_string(i) + "].";
    const auto record = seal_record(cipher, answer_bytes(at + "payload"), buffer);
    ASSERT_OK(record);
    EXPECT_EQ(hex_string(*record), answer(at + "wire")) << at;
  }
  EXPECT_EQ(cipher.counter, 4u);
}

TEST(RecordBuffers, SealingThroughABufferGivesTheSameRecords) {
  RecordCipher through_buffer = cipher_of("pc_to_tablet_key");
  RecordCipher own_record = cipher_of("pc_to_tablet_key");
  RecordBuffer buffer;
  for (const size_t size : BUFFER_SIZES) {
    const auto payload = payload_of(size, static_cast<uint8_t>(size));
    // Both ciphers have the same key and advance together, so equal payloads must give equal
    // records. The comparison includes the lengths: after the 200078-byte payload, the one of 5
    // bytes must give 4 + 5 + 16 = 25 bytes with nothing of the longer record behind them.
    const auto expected = seal_record(own_record, payload);
    const auto record = seal_record(through_buffer, payload, buffer);
    ASSERT_OK(expected);
    ASSERT_OK(record);
    EXPECT_TRUE(std::equal(record->begin(), record->end(), expected->begin(), expected->end()))
        << size;
  }
  EXPECT_EQ(through_buffer.counter, std::size(BUFFER_SIZES));
}

TEST(RecordBuffers, WriteRecordThroughABufferSendsEachRecordWhole) {
  auto pair = testkit::loopback_pair();
  RecordCipher sender = cipher_of("pc_to_tablet_key");
  std::thread writer([&] {
    RecordBuffer buffer;
    for (const size_t size : BUFFER_SIZES) {
      EXPECT_OK(write_record(sender, pair.client, payload_of(size, 9), buffer));
    }
  });
  RecordCipher twin = cipher_of("pc_to_tablet_key");
  for (const size_t size : BUFFER_SIZES) {
    // The twin repeats the sender's sequence, and the size of its record tells how many bytes to
    // take from the stream. A record cut short or sent with extra bytes would shift all that
    // follow.
    const auto expected = seal_record(twin, payload_of(size, 9));
    ASSERT_OK(expected);
    std::vector<uint8_t> got(expected->size());
    ASSERT_OK(read_exact(pair.server, got));
    EXPECT_TRUE(got == *expected) << size;
  }
  writer.join();
  EXPECT_EQ(sender.counter, std::size(BUFFER_SIZES));
}

TEST_F(RecordStream, RecordsOpenIntoOneBuffer) {
  RecordCipher sealer = cipher_of("tablet_to_pc_key");
  std::vector<uint8_t> all;
  for (const size_t size : BUFFER_SIZES) {
    const auto record = seal_record(sealer, payload_of(size, 4));
    ASSERT_OK(record);
    all.insert(all.end(), record->begin(), record->end());
  }
  // Together the records exceed a megabyte, so they are written while the main thread reads.
  std::thread writer([&] {
    send(all);
    end_stream();
  });
  RecordCipher receiver = cipher_of("tablet_to_pc_key");
  RecordBuffer buffer;
  for (const size_t size : BUFFER_SIZES) {
    // Each payload is compared before the next read, which uses the same storage.
    const auto payload = read_record(receiver, *reader_, buffer);
    ASSERT_OK(payload);
    ASSERT_TRUE(payload->has_value()) << size;
    EXPECT_TRUE(std::ranges::equal(**payload, payload_of(size, 4))) << size;
  }
  const auto end = read_record(receiver, *reader_, buffer);
  writer.join();
  ASSERT_OK(end);
  EXPECT_FALSE(end->has_value());
  EXPECT_EQ(receiver.counter, std::size(BUFFER_SIZES));
}

TEST_F(RecordStream, RecordsOpenedIntoABufferFailAsTheOthersDo) {
  const auto wire = answer_bytes("transcripts.link.tablet_records[1].wire");
  std::vector<uint8_t> changed = wire;
  changed[wire.size() - 1] ^= 0x04;
  std::vector<uint8_t> long_length = length_field(MAX_RECORD_LENGTH + 1);
  // Both hand-made records start with four length bytes; 36 more follow here, and 10 in cut_body,
  // which announces 40.
  long_length.resize(40, 0xAB);
  std::vector<uint8_t> cut_body = length_field(40);
  cut_body.resize(14, 0x11);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<ErrorKind> kind;  // nothing: the end of the stream
    std::string_view text;
  };
  const Case cases[] = {
      {"length too large", long_length, ErrorKind::InvalidData, text(TextId::BadRecordLength)},
      {"changed tag", changed, ErrorKind::InvalidData, text(TextId::RecordFailedVerification)},
      {"ends inside the length", {0, 0}, std::nullopt, ""},
      {"ends inside the body", cut_body, ErrorKind::UnexpectedEof, ""},
  };
  for (const auto& c : cases) {
    SetUp();
    send(c.bytes);
    end_stream();
    RecordCipher receiver = cipher_of("tablet_to_pc_key");
    RecordBuffer buffer;
    const auto got = read_record(receiver, *reader_, buffer);
    // Stands before the branches because it holds for every case: neither an end of stream nor a
    // failure uses up a counter value.
    EXPECT_EQ(receiver.counter, 0u) << c.name;
    if (!c.kind) {
      ASSERT_OK(got);
      EXPECT_FALSE(got->has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().kind, *c.kind) << c.name;
    // Cases with an empty text leave the wording open and check the kind alone.
    if (!c.text.empty()) {
      EXPECT_EQ(got.error().text, c.text) << c.name;
    }
  }
}

TEST_F(RecordStream, APayloadOpenedInTheBufferIsSealedFromThere) {
  RecordCipher tablet = cipher_of("tablet_to_pc_key");
  const auto incoming = seal_record(tablet, payload_of(30000, 6));
  ASSERT_OK(incoming);
  send(*incoming);
  RecordCipher receiver = cipher_of("tablet_to_pc_key");
  RecordBuffer buffer;
  const auto payload = read_record(receiver, *reader_, buffer);
  ASSERT_OK(payload);
  ASSERT_TRUE(payload->has_value());
  // The same buffer seals the payload it holds, for a record larger than the one it held.
  RecordCipher sender = cipher_of("pc_to_tablet_key");
  // Input and output share storage here, so sealing must neither overwrite the payload before it
  // is encrypted nor lose it if the buffer has to grow.
  const auto record = seal_record(sender, **payload, buffer);
  ASSERT_OK(record);
  RecordCipher twin = cipher_of("pc_to_tablet_key");
  // The expected record is built from a new copy of the payload, as the one in the buffer may be
  // gone after sealing.
  const auto expected = seal_record(twin, payload_of(30000, 6));
  ASSERT_OK(expected);
  EXPECT_TRUE(std::equal(record->begin(), record->end(), expected->begin(), expected->end()));
}

}  // namespace
}  // namespace ovelt

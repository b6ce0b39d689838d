// The tablet's records as read_record reads them: a stream of sealed records, with raw bytes,
// changed bits and bare length fields among them.
//
// Input: whether records are read into a kept buffer, the reader's buffer size, then
// operations until the input ends. Each operation adds to the stream the tablet sends: a record
// sealed under the tablet-to-PC key with the next counter, the same with one bit changed, a
// bare length field, or raw bytes. The stream is read back record by record through the link
// reader's buffered reader, with read_record's own list or with a kept RecordBuffer.
#include <sys/socket.h>

#include <thread>

#include "fuzz_support.h"
#include "pair/records.h"
#include "texts/texts.h"

using namespace ovelt;
using namespace ovelt::link;

namespace {

constexpr Key32 TABLET_TO_PC_KEY = {
    0xec, 0x70, 0x36, 0xc2, 0x98, 0xe7, 0x12, 0x2a, 0x33, 0xbd, 0xfb, 0xcd, 0xbb, 0x9f, 0xc3, 0x1e,
    0xd1, 0xa1, 0xcc, 0xf2, 0xaf, 0x6b, 0xeb, 0x52, 0x06, 0x79, 0x88, 0x8f, 0x30, 0xed, 0x7b, 0xf5};
constexpr size_t STREAM_LIMIT = 128 * 1024;

// What the stream holds, as the tablet made it.
struct Expected {
  size_t offset = 0;  // where the record starts in the stream
  std::vector<uint8_t> payload;
  bool sealed = true;  // false: a changed or made-up record, or raw bytes
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Input input(data, size);
  const bool kept_buffer = (input.byte() & 1) != 0;
  const size_t capacity = 1 + input.byte() * 64;
  auto sealer = RecordCipher::create(TABLET_TO_PC_KEY);
  auto buffer_sealer = RecordCipher::create(TABLET_TO_PC_KEY);
  FUZZ_CHECK(sealer.has_value() && buffer_sealer.has_value());
  RecordBuffer seal_buffer;
  std::vector<uint8_t> stream;
  std::vector<Expected> expected;
  while (!input.empty() && stream.size() < STREAM_LIMIT) {
    const uint8_t op = input.byte();
    const size_t length = op & 0x80 ? input.u16() : input.byte();
    const auto bytes = input.take(length);
    Expected entry;
    entry.offset = stream.size();
    switch (op & 3) {
      case 0:
      case 1: {
        auto record = seal_record(*sealer, bytes);
        FUZZ_CHECK(record.has_value());
        // Sealing into a kept buffer gives the same record.
        auto in_buffer = seal_record(*buffer_sealer, bytes, seal_buffer);
        FUZZ_CHECK(in_buffer.has_value() && seal_buffer.holds(*in_buffer));
        FUZZ_CHECK(
            std::equal(record->begin(), record->end(), in_buffer->begin(), in_buffer->end()));
        if ((op & 3) == 1 && !record->empty()) {
          // One bit of the length, the ciphertext or the tag.
          const size_t bit = input.u16() % (record->size() * 8);
          (*record)[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
          entry.sealed = false;
        }
        entry.payload.assign(bytes.begin(), bytes.end());
        stream.insert(stream.end(), record->begin(), record->end());
        break;
      }
      case 2: {
        const uint32_t field = input.u32();
        for (int shift = 24; shift >= 0; shift -= 8) {
          stream.push_back(static_cast<uint8_t>(field >> shift));
        }
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        entry.sealed = false;
        break;
      }
      default:
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        entry.sealed = false;
        break;
    }
    if (stream.size() > entry.offset) expected.push_back(std::move(entry));
  }

  int ends[2];
  FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
  platform::TcpSocket pc_end{platform::SocketHandle(ends[0])};
  // The tablet sends the whole stream, then closes its end.
  std::thread tablet(
      [&stream, tablet_end = platform::TcpSocket(platform::SocketHandle(ends[1]))]() mutable {
        std::span<const uint8_t> left(stream);
        while (!left.empty()) {
          auto sent = tablet_end.send(left);
          if (!sent || *sent == 0) break;  // the PC stopped reading
          left = left.subspan(*sent);
        }
      });

  auto receiver = RecordCipher::create(TABLET_TO_PC_KEY);
  FUZZ_CHECK(receiver.has_value());
  SocketReader reader(std::move(pc_end), capacity);
  RecordBuffer read_buffer;
  // The next record's payload, as a list of its own either way.
  auto next_record = [&]() -> Result<std::optional<std::vector<uint8_t>>> {
    if (!kept_buffer) return read_record(*receiver, reader);
    auto got = read_record(*receiver, reader, read_buffer);
    if (!got) return fail(got.error());
    if (!*got) return std::optional<std::vector<uint8_t>>{};
    FUZZ_CHECK((*got)->empty() || read_buffer.holds(**got));
    return std::optional<std::vector<uint8_t>>(
        std::vector<uint8_t>((*got)->begin(), (*got)->end()));
  };
  size_t consumed = 0;  // bytes of the stream taken by the records opened so far
  // The entry that starts where reading stands, if one does.
  auto entry_at = [&](size_t offset) -> const Expected* {
    for (const Expected& entry : expected) {
      if (entry.offset == offset) return &entry;
      if (entry.offset > offset) break;
    }
    return nullptr;
  };
  while (true) {
    const uint64_t counter = receiver->counter;
    const Expected* entry = entry_at(consumed);
    auto payload = next_record();
    if (payload && *payload) {
      FUZZ_CHECK(receiver->counter == counter + 1);
      FUZZ_CHECK((*payload)->size() + RECORD_TAG_SIZE <= MAX_RECORD_LENGTH);
      if (entry && entry->sealed) FUZZ_CHECK(**payload == entry->payload);
      consumed += 4 + (*payload)->size() + RECORD_TAG_SIZE;
      continue;
    }
    FUZZ_CHECK(receiver->counter == counter);
    if (payload) {
      // The end of the stream comes only before or inside a length field.
      FUZZ_CHECK(stream.size() - consumed < 4);
      break;
    }
    const Error& error = payload.error();
    FUZZ_CHECK(error.kind == ErrorKind::InvalidData || error.kind == ErrorKind::UnexpectedEof);
    // A record sealed with the next counter, where reading stands, always opens.
    FUZZ_CHECK(!(entry && entry->sealed));
    if (error.text == base::text(base::TextId::BadRecordLength)) {
      // Nothing of the rejected record's body is consumed: the rest of the stream follows the
      // four bytes of its length.
      std::vector<uint8_t> rest;
      uint8_t buffer[4096];
      while (true) {
        auto got = reader.read(buffer);
        FUZZ_CHECK(got.has_value());
        if (*got == 0) break;
        rest.insert(rest.end(), buffer, buffer + *got);
      }
      FUZZ_CHECK(consumed + 4 + rest.size() == stream.size());
      FUZZ_CHECK(std::equal(rest.begin(), rest.end(), stream.begin() + consumed + 4));
    }
    break;
  }
  reader.socket().close();
  tablet.join();
  return 0;
}

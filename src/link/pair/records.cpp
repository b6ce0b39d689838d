/*
 * Turns payloads into encrypted records and back. Sealing lays out length, ciphertext and tag in
 * one block for the socket; opening reads the length, checks it, fetches the body and decrypts it
 * where it lies. The nonce is not sent: each end derives it from its own counter, so both have to
 * handle the same records in the same order. The forms that take a RecordBuffer reuse its storage
 * from call to call.
 */
#include "pair/records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "texts/texts.h"

namespace ovelt::link {

using base::text;
using base::TextId;

Result<RecordCipher> RecordCipher::create(const Key32& key) {
  auto cipher = AesGcm::create(key);
  if (!cipher) return fail(cipher.error());
  return RecordCipher{std::move(*cipher), 0};
}

GcmNonce record_nonce(uint64_t counter) {
  GcmNonce nonce{};
  // The most significant byte goes first: counter 258 (0x0102) gives ten zero bytes, then 1 and 2.
  for (size_t i = 0; i < 8; ++i) nonce[4 + i] = static_cast<uint8_t>(counter >> (56 - 8 * i));
  return nonce;
}

std::span<uint8_t> RecordBuffer::room(size_t size) {
  // With a capacity of 1000, a request for 1010 bytes allocates 1500 and one for 4000 allocates
  // 4000. A request that fits returns the same storage, whole, so callers cut it to the size they
  // need.
  if (capacity_ < size) {
    // Grows by half at least, so that records growing a little at a time do not allocate for
    // each of them.
    const size_t capacity = std::max(size, capacity_ + capacity_ / 2);
    bytes_ = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    capacity_ = capacity;
  }
  return std::span<uint8_t>(bytes_.get(), capacity_);
}

bool RecordBuffer::holds(ByteView bytes) const {
  if (bytes.empty() || capacity_ == 0) return false;
  // std::less orders pointers into unrelated allocations too, where a plain < gives no dependable
  // result.
  const std::less<const uint8_t*> before;
  return !before(bytes.data(), bytes_.get()) && before(bytes.data(), bytes_.get() + capacity_);
}

namespace {

constexpr size_t LENGTH_SIZE = 4;

// Seals the payload into record, which has room for exactly the length, the payload and the
// tag and does not overlap the payload.
Result<void> seal_into(RecordCipher& cipher, ByteView payload, std::span<uint8_t> record) {
  // The field counts the tag but not itself: a 5-byte payload gives 21, written as 0, 0, 0, 21, in
  // a record of 25 bytes.
  const uint64_t length = payload.size() + RECORD_TAG_SIZE;
  for (size_t i = 0; i < LENGTH_SIZE; ++i) {
    record[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  }
  auto tag = cipher.cipher.seal(record_nonce(cipher.counter), payload,
                                record.subspan(LENGTH_SIZE, payload.size()));
  if (!tag) return fail(invalid_data_error("şifreleme"));
  // Each sealed record needs a fresh value, since using a nonce twice under one key breaks
  // AES-GCM.
  ++cipher.counter;
  std::copy(tag->begin(), tag->end(), record.begin() + LENGTH_SIZE + payload.size());
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> seal_record(RecordCipher& cipher, ByteView payload) {
  std::vector<uint8_t> record(LENGTH_SIZE + payload.size() + RECORD_TAG_SIZE);
  if (auto sealed = seal_into(cipher, payload, record); !sealed) return fail(sealed.error());
  return record;
}

Result<std::span<const uint8_t>> seal_record(RecordCipher& cipher, ByteView payload,
                                             RecordBuffer& buffer) {
  // A payload that lies in the buffer itself is sealed from where it is into a buffer of its
  // own; the caller's buffer is not reused then.
  if (buffer.holds(payload)) {
    // Sealing into the caller's buffer would write the length over the payload, or free it while
    // growing. The move below releases the old storage, so the payload's bytes are gone after it;
    // only its size is still used.
    RecordBuffer own;
    if (auto sealed = seal_record(cipher, payload, own); !sealed) return fail(sealed.error());
    buffer = std::move(own);
    // A request for 0 bytes never reallocates, so this just reaches the storage that was moved in.
    return buffer.room(0).first(LENGTH_SIZE + payload.size() + RECORD_TAG_SIZE);
  }
  const auto record = buffer.room(LENGTH_SIZE + payload.size() + RECORD_TAG_SIZE)
                          .first(LENGTH_SIZE + payload.size() + RECORD_TAG_SIZE);
  if (auto sealed = seal_into(cipher, payload, record); !sealed) return fail(sealed.error());
  return record;
}

Result<void> write_record(RecordCipher& cipher, platform::TcpSocket& socket, ByteView payload) {
  RecordBuffer buffer;
  return write_record(cipher, socket, payload, buffer);
}

Result<void> write_record(RecordCipher& cipher, platform::TcpSocket& socket, ByteView payload,
                          RecordBuffer& buffer) {
  auto record = seal_record(cipher, payload, buffer);
  if (!record) return fail(record.error());
  return write_all(socket, *record);
}

namespace {

// Reads and opens the next record in the storage that storage(L) gives for its L bytes; the
// payload is the storage's first L - 16 bytes.
template <typename Storage>
Result<std::optional<std::span<uint8_t>>> open_next_record(RecordCipher& cipher,
                                                           SocketReader& reader,
                                                           Storage&& storage) {
  using Payload = std::optional<std::span<uint8_t>>;
  std::array<uint8_t, 4> length_bytes{};
  if (reader.buffered().size() >= length_bytes.size()) {
    std::copy_n(reader.buffered().begin(), length_bytes.size(), length_bytes.begin());
    reader.consume(length_bytes.size());
  } else {
    size_t got = 0;
    while (got < length_bytes.size()) {
      auto n = reader.read(std::span<uint8_t>(length_bytes).subspan(got));
      if (!n) {
        // An end of stream counts as a normal close here, even after one to three length bytes.
        // Once the length is complete, a body that cannot be read in full is an error.
        if (n.error().kind == ErrorKind::UnexpectedEof) return Payload{};
        return fail(n.error());
      }
      if (*n == 0) return Payload{};
      got += *n;
    }
  }
  const uint32_t length = (uint32_t{length_bytes[0]} << 24) | (uint32_t{length_bytes[1]} << 16) |
                          (uint32_t{length_bytes[2]} << 8) | uint32_t{length_bytes[3]};
  // One comparison covers both bounds because the subtraction is unsigned: a length of 15 wraps to
  // a huge number and is refused, while 16 gives 0 and passes as an empty payload.
  if (static_cast<uint64_t>(length) - RECORD_TAG_SIZE > MAX_RECORD_LENGTH - RECORD_TAG_SIZE) {
    return fail(invalid_data_error(text(TextId::BadRecordLength)));
  }
  // Storage is requested only after the length check, so a received length cannot ask for more
  // than 1 MiB.
  const std::span<uint8_t> body = storage(size_t{length});
  if (reader.buffered().size() >= length) {
    std::copy_n(reader.buffered().begin(), length, body.begin());
    reader.consume(length);
  } else if (auto read = platform::read_exact(reader, body); !read) {
    return fail(read.error());
  }
  const size_t payload_size = length - RECORD_TAG_SIZE;
  GcmTag tag{};
  std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(payload_size), tag.size(), tag.begin());
  // The tag is checked under the nonce of the expected counter, so a record that was altered,
  // repeated or out of order fails. The counter then stays as it was, and no payload is handed
  // out.
  if (!cipher.cipher.open(record_nonce(cipher.counter), body.first(payload_size), tag)) {
    return fail(invalid_data_error(text(TextId::RecordFailedVerification)));
  }
  ++cipher.counter;
  return Payload{body.first(payload_size)};
}

}  // namespace

Result<std::optional<std::vector<uint8_t>>> read_record(RecordCipher& cipher,
                                                        SocketReader& reader) {
  using Payload = std::optional<std::vector<uint8_t>>;
  std::vector<uint8_t> body;
  auto opened = open_next_record(cipher, reader, [&](size_t length) {
    body.assign(length, 0);
    return std::span<uint8_t>(body);
  });
  if (!opened) return fail(opened.error());
  if (!*opened) return Payload{};
  // Drops the tag bytes from the end; shrinking a vector does not move its storage.
  body.resize((*opened)->size());
  return Payload{std::move(body)};
}

Result<std::optional<std::span<uint8_t>>> read_record(RecordCipher& cipher, SocketReader& reader,
                                                      RecordBuffer& buffer) {
  // The span given back points into the caller's buffer, so nothing is copied out.
  return open_next_record(cipher, reader,
                          [&](size_t length) { return buffer.room(length).first(length); });
}

}  // namespace ovelt::link

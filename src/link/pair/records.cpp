#include "pair/records.h"

#include <algorithm>
#include <cstring>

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
  for (size_t i = 0; i < 8; ++i) nonce[4 + i] = static_cast<uint8_t>(counter >> (56 - 8 * i));
  return nonce;
}

Result<std::vector<uint8_t>> seal_record(RecordCipher& cipher, ByteView payload) {
  // One allocation with room for the length and the tag.
  std::vector<uint8_t> record;
  record.reserve(payload.size() + 4 + RECORD_TAG_SIZE);
  const uint64_t length = payload.size() + RECORD_TAG_SIZE;
  for (int shift = 24; shift >= 0; shift -= 8) {
    record.push_back(static_cast<uint8_t>(length >> shift));
  }
  record.insert(record.end(), payload.begin(), payload.end());
  auto tag = cipher.cipher.seal(record_nonce(cipher.counter),
                                std::span<uint8_t>(record).subspan(4, payload.size()));
  if (!tag) return fail(invalid_data_error("şifreleme"));
  ++cipher.counter;
  record.insert(record.end(), tag->begin(), tag->end());
  return record;
}

Result<void> write_record(RecordCipher& cipher, platform::TcpSocket& socket, ByteView payload) {
  auto record = seal_record(cipher, payload);
  if (!record) return fail(record.error());
  return write_all(socket, *record);
}

Result<std::optional<std::vector<uint8_t>>> read_record(RecordCipher& cipher,
                                                        SocketReader& reader) {
  using Payload = std::optional<std::vector<uint8_t>>;
  std::array<uint8_t, 4> length_bytes{};
  if (reader.buffered().size() >= length_bytes.size()) {
    std::copy_n(reader.buffered().begin(), length_bytes.size(), length_bytes.begin());
    reader.consume(length_bytes.size());
  } else {
    size_t got = 0;
    while (got < length_bytes.size()) {
      auto n = reader.read(std::span<uint8_t>(length_bytes).subspan(got));
      if (!n) {
        if (n.error().kind == ErrorKind::UnexpectedEof) return Payload{};
        return fail(n.error());
      }
      if (*n == 0) return Payload{};
      got += *n;
    }
  }
  const uint32_t length = (uint32_t{length_bytes[0]} << 24) | (uint32_t{length_bytes[1]} << 16) |
                          (uint32_t{length_bytes[2]} << 8) | uint32_t{length_bytes[3]};
  if (static_cast<uint64_t>(length) - RECORD_TAG_SIZE > MAX_RECORD_LENGTH - RECORD_TAG_SIZE) {
    return fail(invalid_data_error(text(TextId::BadRecordLength)));
  }
  std::vector<uint8_t> body(length, 0);
  if (reader.buffered().size() >= length) {
    std::copy_n(reader.buffered().begin(), length, body.begin());
    reader.consume(length);
  } else {
    size_t got = 0;
    while (got < length) {
      auto n = reader.read(std::span<uint8_t>(body).subspan(got));
      if (!n) return fail(n.error());
      if (*n == 0) return fail(unexpected_eof_error());
      got += *n;
    }
  }
  const size_t payload_size = length - RECORD_TAG_SIZE;
  GcmTag tag{};
  std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(payload_size), tag.size(), tag.begin());
  if (!cipher.cipher.open(record_nonce(cipher.counter),
                          std::span<uint8_t>(body).first(payload_size), tag)) {
    return fail(invalid_data_error(text(TextId::RecordFailedVerification)));
  }
  ++cipher.counter;
  body.resize(payload_size);
  return Payload{std::move(body)};
}

}  // namespace ovelt::link

// Records: every message between the PC and the tablet after the link handshake, as a length,
// the AES-256-GCM ciphertext and its tag, with one counter per direction as the nonce.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pair/crypto.h"
#include "pair/socket_io.h"
#include "platform/error.h"
#include "platform/net.h"

namespace ovelt::link {

// The largest length field a receiver accepts (payload plus tag).
inline constexpr uint32_t MAX_RECORD_LENGTH = 1048576;
inline constexpr size_t RECORD_TAG_SIZE = 16;

// One direction: its cipher and the count of records sealed or opened so far.
struct RecordCipher {
  AesGcm cipher;
  uint64_t counter = 0;

  static Result<RecordCipher> create(const Key32& key);
};

// Storage for records kept from one record to the next, so that a stream of records allocates
// only when one is larger than every record before it.
class RecordBuffer {
 public:
  // At least size bytes; what they held is lost, and so is every span of the buffer given out
  // before.
  std::span<uint8_t> room(size_t size);
  // Whether the bytes lie in the buffer's storage.
  bool holds(ByteView bytes) const;

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t capacity_ = 0;
};

// Four zero bytes, then the counter as 64-bit big-endian.
GcmNonce record_nonce(uint64_t counter);

// The whole record of the payload, sealed with the cipher's next counter value. A refused
// encryption changes nothing; otherwise the counter advances.
Result<std::vector<uint8_t>> seal_record(RecordCipher& cipher, ByteView payload);
// The same record, sealed into the buffer: the payload is encrypted straight into it, behind
// the length. Valid until the buffer is used again.
Result<std::span<const uint8_t>> seal_record(RecordCipher& cipher, ByteView payload,
                                             RecordBuffer& buffer);

// Seals the payload and sends the record. The counter advances before the send, so a failed
// send still uses up its value.
Result<void> write_record(RecordCipher& cipher, platform::TcpSocket& socket, ByteView payload);
// The same through a buffer that the caller keeps for its records: the record is sealed into
// it and handed to the socket in one send call (more only when a send takes part of it).
Result<void> write_record(RecordCipher& cipher, platform::TcpSocket& socket, ByteView payload,
                          RecordBuffer& buffer);

// The next record's payload; nothing when the stream ended before or inside the length field.
Result<std::optional<std::vector<uint8_t>>> read_record(RecordCipher& cipher, SocketReader& reader);
// The same, the record read into and opened in a buffer that the caller keeps for its records;
// the payload is valid until the buffer is used again.
Result<std::optional<std::span<uint8_t>>> read_record(RecordCipher& cipher, SocketReader& reader,
                                                      RecordBuffer& buffer);

}  // namespace ovelt::link

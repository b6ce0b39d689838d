// Records: every message between the PC and the tablet after the link handshake, as a length,
// the AES-256-GCM ciphertext and its tag, with one counter per direction as the nonce.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pair/crypto.h"
#include "pair/stream.h"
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

// Four zero bytes, then the counter as 64-bit big-endian.
GcmNonce record_nonce(uint64_t counter);

// The whole record of the payload, sealed with the cipher's next counter value. A refused
// encryption changes nothing; otherwise the counter advances.
Result<std::vector<uint8_t>> seal_record(RecordCipher& cipher, ByteView payload);

// Seals the payload and sends the record. The counter advances before the send, so a failed
// send still uses up its value.
Result<void> write_record(RecordCipher& cipher, platform::TcpSocket& socket, ByteView payload);

// The next record's payload; nothing when the stream ended before or inside the length field.
Result<std::optional<std::vector<uint8_t>>> read_record(RecordCipher& cipher, SocketReader& reader);

}  // namespace ovelt::link

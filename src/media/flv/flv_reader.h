// The encoder's FLV output turned into H.264 access units in Annex B form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/error.h"

namespace ovelt::media {

// Size of the buffer the FLV reader reads its source through.
inline constexpr size_t FLV_BUFFER_SIZE = 1048576;

// Reads a byte stream through one fixed buffer, so that small reads make no system call.
class BufferedReader {
 public:
  // Bytes kept in front of the bytes read, so that what is read in place can grow at its
  // front without being moved (the SPS and PPS in front of a key frame).
  static constexpr size_t FRONT_ROOM = 4096;

  BufferedReader(std::unique_ptr<platform::ByteStream> source, size_t capacity);

  // Fills the whole span; UnexpectedEof when the stream ends first (the bytes that did
  // arrive are consumed). Errors of the source pass through unchanged.
  Result<void> read_exact(std::span<uint8_t> out);

  // Reads and drops count bytes, as read_exact does.
  Result<void> skip(uint64_t count);

  // The next count bytes where the reader holds them, with at least `room` bytes in front of
  // them that the caller may overwrite; both stay valid until the reader is used again.
  // Errors as read_exact's. The bytes are read into the buffer's free part and are moved
  // only when that is too short for them; a count larger than the buffer gets storage of
  // its own.
  Result<std::span<uint8_t>> read_in_place(size_t count, size_t room);

 private:
  Result<void> fill();
  // Reads once more behind the buffered bytes.
  Result<void> fill_more();

  std::unique_ptr<platform::ByteStream> source_;
  std::unique_ptr<uint8_t[]> buffer_;  // FRONT_ROOM, then capacity bytes to read into
  size_t capacity_;
  size_t begin_ = FRONT_ROOM;
  size_t end_ = FRONT_ROOM;
  // What read_in_place gave last when it did not fit the buffer.
  std::unique_ptr<uint8_t[]> oversized_;
  size_t oversized_size_ = 0;
};

// One run of the encoder's output, from its FLV header on.
struct FlvReader {
  explicit FlvReader(std::unique_ptr<platform::ByteStream> source);

  // SPS and PPS of the last sequence header, each behind 00 00 00 01, all SPS first.
  std::vector<uint8_t> sps_pps;
  BufferedReader reader;
  // The FLV header and the first PreviousTagSize have been consumed.
  bool header_read = false;
};

using AccessUnit = std::vector<uint8_t>;

// The next access unit; nothing when the stream ends before a complete tag header; or an
// error: InvalidData "FLV: ..." for a broken stream, or the source's read error (including
// UnexpectedEof for a stream that ends anywhere else).
Result<std::optional<AccessUnit>> next_frame(FlvReader& reader);

// What next_frame gives, but the access unit is built where the reader read the tag: in its
// buffer, the NAL lengths turned into start codes and the SPS and PPS written in front. It is
// valid until the reader is used again; nothing is copied or allocated for it while tags fit
// the buffer.
Result<std::optional<std::span<const uint8_t>>> next_frame_in_place(FlvReader& reader);

// Exactly count bytes from the reader, in a new list of that size.
Result<std::vector<uint8_t>> read_exact_vec(FlvReader& reader, size_t count);

// The NAL units of a frame's payload (each behind a four-byte big-endian length) as an
// Annex B access unit, with sps_pps in front for a key frame that carries no SPS itself.
Result<AccessUnit> avcc_to_annexb(std::span<const uint8_t> sps_pps,
                                  std::span<const uint8_t> payload, bool key_frame);

}  // namespace ovelt::media

// Byte streams over memory for the tests: whole, in chunks of a fixed size, and failing at a
// chosen offset.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/byte_stream.h"

namespace ovelt::testkit {

class MemoryStream final : public platform::ByteStream {
 public:
  // Gives at most max_chunk bytes per read; after failure_offset bytes, the failure (if any)
  // instead of more data.
  explicit MemoryStream(std::string bytes, size_t max_chunk = SIZE_MAX,
                        std::optional<size_t> failure_offset = std::nullopt,
                        Error failure = Error{})
      : bytes_(std::move(bytes)),
        max_chunk_(max_chunk),
        failure_offset_(failure_offset),
        failure_(std::move(failure)) {}

  Result<size_t> read(std::span<uint8_t> buffer) override {
    size_t limit = bytes_.size();
    if (failure_offset_) {
      limit = std::min(limit, *failure_offset_);
      if (position_ >= limit) return fail(failure_);
    }
    const size_t n = std::min({buffer.size(), max_chunk_, limit - position_});
    if (n > 0) std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

  size_t position() const { return position_; }

 private:
  std::string bytes_;
  size_t max_chunk_;
  std::optional<size_t> failure_offset_;
  Error failure_;
  size_t position_ = 0;
};

// Everything up to the end of the stream, or the first error.
inline Result<std::string> read_to_end(platform::ByteStream& stream) {
  std::string out;
  uint8_t buffer[65536];
  while (true) {
    auto got = stream.read(buffer);
    if (!got) return fail(got.error());
    if (*got == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer), *got);
  }
}

}  // namespace ovelt::testkit

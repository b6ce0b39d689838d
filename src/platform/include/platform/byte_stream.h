// A source of bytes read piece by piece: a pipe, a file, or memory in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/error.h"

namespace ovelt::platform {

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Reads at most buffer.size() bytes into the buffer and says how many; 0 means the stream
  // has ended (or the buffer is empty). An interrupted call is repeated, never reported.
  virtual Result<size_t> read(std::span<uint8_t> buffer) = 0;
};

}  // namespace ovelt::platform

// Sources and destinations of bytes moved piece by piece (pipes, files, sockets, memory in the
// tests), and the whole reads and writes over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/error.h"

namespace ovelt::platform {

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Reads at most buffer.size() bytes into the buffer and says how many; 0 means the stream
  // has ended (or the buffer is empty). An interrupted call is repeated, never reported.
  virtual Result<size_t> read(std::span<uint8_t> buffer) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Writes at most bytes.size() bytes and says how many were taken (possibly fewer). An
  // interrupted call is repeated, never reported.
  virtual Result<size_t> write(std::span<const uint8_t> bytes) = 0;
};

// Reads until the buffer is full; an end of the stream first is `unexpected_eof_error()`, every
// failure is returned as the stream reports it.
Result<void> read_exact(ByteStream& stream, std::span<uint8_t> buffer);

// Writes until every byte is taken; a write that takes nothing is `write_zero_error()`, every
// failure is returned as the sink reports it.
Result<void> write_all(ByteSink& sink, std::span<const uint8_t> bytes);
Result<void> write_all(ByteSink& sink, std::string_view bytes);

}  // namespace ovelt::platform

#include "platform/byte_stream.h"

#include <algorithm>

namespace ovelt::platform {

Result<void> read_exact(ByteStream& stream, std::span<uint8_t> buffer) {
  while (!buffer.empty()) {
    auto got = stream.read(buffer);
    if (!got) return fail(std::move(got.error()));
    if (*got == 0) return fail(unexpected_eof_error());
    buffer = buffer.subspan(std::min(*got, buffer.size()));
  }
  return {};
}

Result<void> write_all(ByteSink& sink, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    auto written = sink.write(bytes);
    if (!written) return fail(std::move(written.error()));
    if (*written == 0) return fail(write_zero_error());
    bytes = bytes.subspan(std::min(*written, bytes.size()));
  }
  return {};
}

Result<void> write_all(ByteSink& sink, std::string_view bytes) {
  return write_all(sink, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace ovelt::platform

#include "pair/socket_io.h"

#include <algorithm>

#include "platform/byte_stream.h"

namespace ovelt::link {

namespace {

// One receive or send call per read or write.
class SocketBytes final : public platform::ByteStream, public platform::ByteSink {
 public:
  explicit SocketBytes(platform::TcpSocket& socket) : socket_(socket) {}
  Result<size_t> read(std::span<uint8_t> buffer) override { return socket_.receive(buffer); }
  Result<size_t> write(std::span<const uint8_t> bytes) override { return socket_.send(bytes); }

 private:
  platform::TcpSocket& socket_;
};

}  // namespace

Result<void> read_exact(platform::TcpSocket& socket, std::span<uint8_t> buffer) {
  SocketBytes stream(socket);
  return platform::read_exact(stream, buffer);
}

Error read_stopped_error() { return Error{ErrorKind::Interrupted, "durduruldu"}; }

bool is_read_stopped(const Error& error) { return error.kind == ErrorKind::Interrupted; }

Result<void> read_exact(platform::TcpSocket& socket, std::span<uint8_t> buffer,
                        const ReadLimits& limits) {
  size_t filled = 0;
  platform::Instant read_ends = platform::monotonic_now() + limits.per_read;
  while (filled < buffer.size()) {
    const platform::Instant now = platform::monotonic_now();
    if (limits.stop && limits.stop()) return fail(read_stopped_error());
    const platform::Instant ends = std::min(read_ends, limits.deadline);
    if (now >= ends) return fail(platform::receive_timed_out_error());
    std::chrono::nanoseconds wait = ends - now;
    if (limits.stop) wait = std::min<std::chrono::nanoseconds>(wait, STOP_POLL);
    auto readable = socket.wait_readable(wait);
    if (!readable) return fail(readable.error());
    if (!*readable) continue;
    auto got = socket.receive(buffer.subspan(filled));
    if (!got) return fail(got.error());
    if (*got == 0) return fail(unexpected_eof_error());
    filled += *got;
    read_ends = platform::monotonic_now() + limits.per_read;
  }
  return {};
}

Result<void> write_all(platform::TcpSocket& socket, std::span<const uint8_t> bytes) {
  SocketBytes sink(socket);
  return platform::write_all(sink, bytes);
}

SocketReader::SocketReader(platform::TcpSocket socket, size_t capacity)
    : socket_(std::move(socket)), buffer_(capacity) {}

std::span<const uint8_t> SocketReader::buffered() const {
  return std::span<const uint8_t>(buffer_).subspan(start_, end_ - start_);
}

void SocketReader::consume(size_t count) {
  start_ = std::min(start_ + count, end_);
  if (start_ == end_) start_ = end_ = 0;
}

Result<size_t> SocketReader::read(std::span<uint8_t> out) {
  if (start_ == end_ && out.size() >= buffer_.size()) return socket_.receive(out);
  if (start_ == end_) {
    auto got = socket_.receive(buffer_);
    if (!got) return got;
    start_ = 0;
    end_ = *got;
  }
  const size_t count = std::min(out.size(), end_ - start_);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), count, out.begin());
  consume(count);
  return count;
}

}  // namespace ovelt::link

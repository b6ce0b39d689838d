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

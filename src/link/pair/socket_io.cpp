#include "pair/socket_io.h"

#include <algorithm>

namespace ovelt::link {

Result<void> read_exact(platform::TcpSocket& socket, std::span<uint8_t> buffer) {
  while (!buffer.empty()) {
    auto got = socket.receive(buffer);
    if (!got) return fail(got.error());
    if (*got == 0) return fail(unexpected_eof_error());
    buffer = buffer.subspan(*got);
  }
  return {};
}

Result<void> write_all(platform::TcpSocket& socket, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    auto sent = socket.send(bytes);
    if (!sent) return fail(sent.error());
    if (*sent == 0) return fail(write_zero_error());
    bytes = bytes.subspan(*sent);
  }
  return {};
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

// The stream rules of the tablet connections: whole reads, whole writes, and the buffered
// reader of the link reader.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/net.h"

namespace ovelt::link {

// Receives until the buffer is full; an end of the stream first is UnexpectedEof, every failure
// is returned as the system reports it (the platform repeats interrupted calls itself).
Result<void> read_exact(platform::TcpSocket& socket, std::span<uint8_t> buffer);

// How long the reads of a handshake may take: each receive at most per_read after the last
// bytes arrived, every read of it no later than the deadline; when stop is given, it is asked
// at least every STOP_POLL while the read waits.
struct ReadLimits {
  std::chrono::nanoseconds per_read;
  platform::Instant deadline;
  std::function<bool()> stop;
};
inline constexpr std::chrono::milliseconds STOP_POLL{200};

// The error of a read that stop ended.
Error read_stopped_error();
bool is_read_stopped(const Error& error);

// read_exact within the limits: a receive whose time or the deadline passes gives the system's
// receive time-out error, a stop gives read_stopped_error.
Result<void> read_exact(platform::TcpSocket& socket, std::span<uint8_t> buffer,
                        const ReadLimits& limits);

// Sends until every byte is taken; a send that takes nothing is an error, every failure is
// returned as the system reports it.
Result<void> write_all(platform::TcpSocket& socket, std::span<const uint8_t> bytes);

// Reads a socket through a buffer of fixed capacity. Owns the socket.
class SocketReader final : public platform::ByteStream {
 public:
  static constexpr size_t DEFAULT_CAPACITY = 8192;

  explicit SocketReader(platform::TcpSocket socket, size_t capacity = DEFAULT_CAPACITY);

  // The bytes read from the socket and not consumed yet.
  std::span<const uint8_t> buffered() const;
  void consume(size_t count);

  // One read: from the buffer when it holds bytes; else straight from the socket for a request
  // at least as large as the buffer, or through one refill of the buffer. 0 at the end of the
  // stream.
  Result<size_t> read(std::span<uint8_t> out) override;

  platform::TcpSocket& socket() { return socket_; }

 private:
  platform::TcpSocket socket_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace ovelt::link

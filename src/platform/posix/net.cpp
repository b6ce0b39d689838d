// Sockets of the Linux build: the machine's own, behaving as the Windows build's do where
// the program tells the difference (time-outs, datagrams that do not fit).
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/native_address.h"
#include "platform/os_error.h"
#include "posix/hooks.h"

namespace ovelt::platform {

// Set once by shutdown_both.
struct ReceiveStop {
  // Atomic because shutdown_both may store it in one thread while another is inside receive on a
  // duplicate of the socket.
  std::atomic<bool> set{false};
};
namespace {

using NativeAddress = BasicNativeAddress<socklen_t>;

// A blocking call that ran into its SO_RCVTIMEO or SO_SNDTIMEO reports EAGAIN here; Windows
// reports a time-out, and so does this build.
Error socket_error(int code) {
  // os_error gives ETIMEDOUT the kind TimedOut but EAGAIN the kind WouldBlock, so without this
  // change a caller that tests for a time-out would miss it.
  if (code == EAGAIN || code == EWOULDBLOCK) code = ETIMEDOUT;
  return os_error(static_cast<uint32_t>(code));
}

int repeat_interrupted_poll(pollfd& p, int ms) {
  while (true) {
    const int rc = ::poll(&p, 1, ms);
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

Result<void> set_option(int fd, int level, int name, const void* value, socklen_t length) {
  if (::setsockopt(fd, level, name, value, length) != 0) return fail(last_os_error());
  return {};
}

// No timeout leaves the timeval at zero, which the kernel reads as waiting without limit. A
// timeout of 1.5 s is 1500000 us, so it becomes 1 s and 500000 us.
Result<void> set_timeout(int fd, int name, std::optional<std::chrono::nanoseconds> timeout) {
  timeval tv{};
  if (timeout) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(*timeout).count();
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    // A timeout under a microsecond, say 300 ns, is cut to zero and would switch the time-out off;
    // one microsecond keeps it on.
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
  }
  return set_option(fd, SOL_SOCKET, name, &tv, sizeof tv);
}

Result<SocketAddress> name_of(int fd, bool peer) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
  if (rc != 0) return fail(last_os_error());
  return from_native(storage);
}

// Close-on-exec is set as the socket is made, so a process started from another thread cannot
// inherit it in between. The handle owns the descriptor from here on, and every early return of a
// caller closes it.
Result<SocketHandle> new_socket(int family, int type) {
  const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(last_os_error());
  return SocketHandle(fd);
}

int family_of(const IpAddress& ip) {
  return ip.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
}

}  // namespace

void SocketTraits::close(NativeSocket socket) { ::close(socket); }

// ---- UDP

Result<UdpSocket> UdpSocket::bind(const SocketAddress& local) {
  auto handle = new_socket(family_of(local.ip), SOCK_DGRAM);
  if (!handle) return fail(handle.error());
  const NativeAddress address = to_native_address<socklen_t>(local);
  if (::bind(handle->get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
      0) {
    // The error is built from errno before the handle goes out of scope, since closing the socket
    // could change errno.
    return fail(last_os_error());
  }
  return UdpSocket(std::move(*handle));
}

Result<void> UdpSocket::set_broadcast(bool enabled) {
  const int value = enabled ? 1 : 0;
  return set_option(handle_.get(), SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

Result<void> UdpSocket::set_receive_timeout(std::chrono::nanoseconds timeout) {
  return set_timeout(handle_.get(), SO_RCVTIMEO, timeout);
}

namespace {

Result<size_t> send_datagram(int fd, std::span<const uint8_t> bytes, const SocketAddress& to) {
  const NativeAddress address = to_native_address<socklen_t>(to);
  while (true) {
    const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    return fail(socket_error(errno));
  }
}

}  // namespace

Result<size_t> UdpSocket::send_to(std::span<const uint8_t> bytes, const SocketAddress& to) {
  // A test's routes send the datagram to its tablets on loopback, never off the machine.
  const auto routed = hooks::route_datagram(to);
  // No value means that no routes are set, which differs from an empty list.
  if (!routed) return send_datagram(handle_.get(), bytes, to);
  // An empty list sends nothing and still reports the full size, so the caller sees a normal send.
  // With two destinations a 20-byte datagram goes out twice and the result is 20, not 40. The
  // first failure ends the loop, and destinations before it have already got theirs.
  for (const SocketAddress& destination : *routed) {
    auto sent = send_datagram(handle_.get(), bytes, destination);
    if (!sent) return sent;
  }
  return bytes.size();
}

Result<Datagram> UdpSocket::receive_from(std::span<uint8_t> buffer) {
  while (true) {
    // The address and the header are set up again on each pass because recvmsg writes its results
    // into them.
    sockaddr_storage from{};
    iovec io{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(handle_.get(), &message, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(socket_error(errno));
    }
    // recvmsg is used for this flag: a 1500-byte datagram read into 512 bytes returns 512 and
    // looks complete otherwise. The datagram is gone from the queue by then, so the next call
    // reads the one after it. is_datagram_too_large recognises the code.
    if ((message.msg_flags & MSG_TRUNC) != 0) return fail(os_error(EMSGSIZE));
    return Datagram{static_cast<size_t>(n), from_native(from)};
  }
}

Result<SocketAddress> UdpSocket::local_address() const { return name_of(handle_.get(), false); }

// ---- TCP

Result<TcpSocket> TcpSocket::connect(const SocketAddress& to, std::chrono::milliseconds timeout,
                                     const std::function<bool()>& stop) {
  auto handle = new_socket(family_of(to.ip), SOCK_STREAM);
  if (!handle) return fail(handle.error());
  const int fd = handle->get();
  // The socket is non-blocking only while it connects, so that the wait can be bounded and
  // stopped. The old flags are kept to be put back at the end.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(last_os_error());
  const NativeAddress address = to_native_address<socklen_t>(to);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    // In both cases the kernel goes on connecting in the background, so the code waits for the
    // outcome instead of calling connect again.
    if (errno != EINPROGRESS && errno != EINTR) return fail(last_os_error());
    // A fixed deadline keeps signals and the short waits below from stretching the timeout.
    const auto deadline = Clock::now() + timeout;
    bool in_failure_set = false;
    while (true) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The cast rounds down, so less than a millisecond left counts as timed out. This test comes
      // before stop, so a connect that is both late and stopped reports the time-out.
      if (left.count() <= 0) return fail(os_error(ETIMEDOUT));
      if (stop && stop()) return fail(connect_stopped_error());
      const auto wait = stop ? std::min(left, CONNECT_STOP_INTERVAL) : left;
      pollfd p{fd, POLLOUT, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(wait.count()));
      if (rc < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error());
      }
      // Only this slice of the wait has passed; the top of the loop decides whether the time is up
      // or a stop was asked for.
      if (rc == 0) continue;
      in_failure_set = (p.revents & (POLLERR | POLLHUP)) != 0;
      break;
    }
    // A socket also turns writable when its connect fails, so poll alone does not prove a
    // connection. SO_ERROR holds the outcome, and reading it clears it, so it is read once.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(last_os_error());
    if (const auto failed_code =
            connect_failure(static_cast<uint32_t>(error), in_failure_set, ENOTCONN)) {
      return fail(os_error(*failed_code));
    }
  }
  // send and receive count on a blocking socket. Left non-blocking, they would get EAGAIN at once,
  // which socket_error would report as a time-out.
  if (::fcntl(fd, F_SETFL, flags) != 0) return fail(last_os_error());
  return TcpSocket(std::move(*handle));
}

Result<void> TcpSocket::set_no_delay(bool enabled) {
  const int value = enabled ? 1 : 0;
  return set_option(handle_.get(), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

Result<void> TcpSocket::set_read_timeout(std::optional<std::chrono::nanoseconds> timeout) {
  return set_timeout(handle_.get(), SO_RCVTIMEO, timeout);
}

Result<void> TcpSocket::set_write_timeout(std::optional<std::chrono::nanoseconds> timeout) {
  return set_timeout(handle_.get(), SO_SNDTIMEO, timeout);
}

// May take fewer bytes than given; the caller sends the rest. MSG_NOSIGNAL turns a write to a
// closed connection into an EPIPE error instead of a SIGPIPE that would end the program.
Result<size_t> TcpSocket::send(std::span<const uint8_t> bytes) {
  while (true) {
    const ssize_t n = ::send(handle_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    return fail(socket_error(errno));
  }
}

Result<size_t> TcpSocket::receive(std::span<uint8_t> buffer) {
  while (true) {
    // The shutdown ends a recv blocked on another descriptor here; what the connection's own
    // end does after the stop (a reset) is still a clean end.
    if (stop_ && (stop_->set.load() || !handle_.valid())) {
      // Closes only this object's descriptor; duplicates keep theirs. Later calls find the handle
      // invalid and return 0 again.
      handle_.reset();
      return 0;
    }
    const ssize_t n = ::recv(handle_.get(), buffer.data(), buffer.size(), 0);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    // Reached with an end or an error, never with data, which was returned above. If the stop is
    // set, the next pass closes the handle and returns 0, so an ECONNRESET after shutdown_both
    // does not surface as an error.
    if (stop_ && stop_->set.load()) continue;
    if (n == 0) return 0;
    return fail(socket_error(errno));
  }
}

Result<bool> TcpSocket::wait_readable(std::chrono::nanoseconds timeout) {
  // Rounds up to at least 1 ms: 0.2 ms becomes 1, and so does a negative timeout, which poll would
  // take as waiting for ever.
  const auto ms =
      std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
  pollfd p{handle_.get(), POLLIN, 0};
  // The cap of 1 << 30 ms, about twelve days, keeps the value within an int.
  const int rc = repeat_interrupted_poll(p, static_cast<int>(std::min<int64_t>(ms, 1 << 30)));
  if (rc < 0) return fail(last_os_error());
  // True also when the peer has closed or the connection failed; the receive that follows tells
  // which.
  return rc > 0;
}

Error receive_timed_out_error() { return socket_error(ETIMEDOUT); }

bool is_datagram_too_large(const Error& error) { return error.code == uint32_t{EMSGSIZE}; }

Result<TcpSocket> TcpSocket::duplicate() const {
  if (const auto code = hooks::take_fault(hooks::FaultableCall::SocketDuplicate)) {
    return fail(os_error(*code));
  }
  // The new descriptor refers to the same connection, so time-outs and other socket options set
  // through one apply to both, while each is closed on its own.
  const int fd = ::fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(last_os_error());
  // Made at the first duplicate and shared by all later ones. A socket that was never duplicated
  // has none, and receive then skips its stop checks.
  if (!stop_) stop_ = std::make_shared<ReceiveStop>();
  TcpSocket copy{SocketHandle(fd)};
  copy.stop_ = stop_;
  return copy;
}

Result<void> TcpSocket::shutdown_both() {
  const bool shut = ::shutdown(handle_.get(), SHUT_RDWR) == 0;
  const Error error = shut ? Error{} : last_os_error();
  // Set even when shutdown failed, for example because the connection was already gone, so that
  // readers on the duplicates still see a clean end. The error was taken first, while errno was
  // still that of shutdown.
  if (stop_) stop_->set.store(true);
  if (!shut) return fail(error);
  return {};
}

Result<void> TcpSocket::set_abortive_close() {
  // Linger on with zero seconds makes the final close drop unsent data and reset the connection
  // instead of ending it in order.
  const linger value{1, 0};
  return set_option(handle_.get(), SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

Result<SocketAddress> TcpSocket::local_address() const { return name_of(handle_.get(), false); }
Result<SocketAddress> TcpSocket::peer_address() const { return name_of(handle_.get(), true); }

Result<TcpListener> TcpListener::bind(const SocketAddress& local, int backlog) {
  auto handle = new_socket(family_of(local.ip), SOCK_STREAM);
  if (!handle) return fail(handle.error());
  // Has to be set before bind, which otherwise fails while old connections on the port are still
  // in TIME_WAIT.
  const int reuse = 1;
  if (auto set = set_option(handle->get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse); !set) {
    return fail(set.error());
  }
  const NativeAddress address = to_native_address<socklen_t>(local);
  if (::bind(handle->get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
          0 ||
      ::listen(handle->get(), backlog) != 0) {
    return fail(last_os_error());
  }
  return TcpListener(std::move(*handle));
}

Result<TcpSocket> TcpListener::accept() {
  while (true) {
    const int fd = ::accept4(handle_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return TcpSocket(SocketHandle(fd));
    // ECONNABORTED concerns one client that gave up before it was accepted, not the listener, so
    // the next one is waited for.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return fail(last_os_error());
  }
}

Result<SocketAddress> TcpListener::local_address() const { return name_of(handle_.get(), false); }

}  // namespace ovelt::platform

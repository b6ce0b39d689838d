#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/native_address.h"
#include "platform/os_error.h"
#include "win32/wide.h"

namespace ovelt::platform {

// A manual-reset event, set once by shutdown_both.
struct ReceiveStop {
  win32::UniqueHandle event;
  bool is_set() const { return WaitForSingleObject(event.get(), 0) == WAIT_OBJECT_0; }
};

namespace {

// Winsock calls fail until WSAStartup has run in the process. call_once makes threads that open
// their first sockets together wait for a single start.
void ensure_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// Call this directly after the failing call: the code belongs to the thread, and a later Winsock
// call, even the closesocket of a handle going out of scope, may change it.
Error socket_error() { return os_error(static_cast<uint32_t>(WSAGetLastError())); }

using NativeAddress = BasicNativeAddress<int>;

int family_of(const IpAddress& ip) {
  return ip.family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
}

// Overlapped sockets, so that the receive and send time-outs apply; not inherited by children.
Result<SocketHandle> new_socket(int family, int type, int protocol,
                                WSAPROTOCOL_INFOW* info = nullptr) {
  ensure_winsock();
  SOCKET s =
      WSASocketW(family, type, protocol, info, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
    // Older systems lack WSA_FLAG_NO_HANDLE_INHERIT.
    s = WSASocketW(family, type, protocol, info, 0, WSA_FLAG_OVERLAPPED);
    if (s != INVALID_SOCKET)
      SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  }
  // From here on the SocketHandle owns the socket, so each early return in the callers closes it.
  if (s == INVALID_SOCKET) return fail(socket_error());
  return SocketHandle(static_cast<NativeSocket>(s));
}

SOCKET native(const SocketHandle& handle) { return static_cast<SOCKET>(handle.get()); }

Result<void> set_option(const SocketHandle& handle, int level, int name, const void* value,
                        int length) {
  if (::setsockopt(native(handle), level, name, static_cast<const char*>(value), length) != 0) {
    return fail(socket_error());
  }
  return {};
}

Result<void> set_timeout(const SocketHandle& handle, int name,
                         std::optional<std::chrono::nanoseconds> timeout) {
  // Winsock takes 0 as no time limit, which is what an absent timeout sends.
  DWORD ms = 0;
  if (timeout) {
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(*timeout).count();
    // The lower bound keeps a short timeout from becoming 0 and so waiting forever: 500
    // microseconds truncate to 0 and are raised to 1 ms. The upper bound stays one below
    // 0xFFFFFFFF, the value of INFINITE.
    ms = static_cast<DWORD>(std::clamp<long long>(count, 1, 0xFFFFFFFE));
  }
  return set_option(handle, SOL_SOCKET, name, &ms, sizeof ms);
}

// Asks for the remote address when peer is true, otherwise for the local one. sockaddr_storage has
// room for both IPv4 and IPv6 results.
Result<SocketAddress> name_of(const SocketHandle& handle, bool peer) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  const int rc =
      peer ? ::getpeername(native(handle), reinterpret_cast<sockaddr*>(&storage), &length)
           : ::getsockname(native(handle), reinterpret_cast<sockaddr*>(&storage), &length);
  if (rc != 0) return fail(socket_error());
  return from_native(storage);
}

// Winsock lengths are int, so a larger buffer is cut to INT_MAX instead of turning negative. The
// callers return the count actually moved.
int clamp_length(size_t size) { return static_cast<int>(std::min<size_t>(size, INT_MAX)); }

// The receive time-out (SO_RCVTIMEO) as a wait: INFINITE when none is set.
DWORD receive_wait(SOCKET s) {
  DWORD ms = 0;
  int length = sizeof ms;
  if (::getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), &length) != 0)
    return INFINITE;
  return ms == 0 ? INFINITE : ms;
}

}  // namespace

// A socket has to be released with closesocket; CloseHandle is not meant for it.
void SocketTraits::close(NativeSocket socket) { ::closesocket(static_cast<SOCKET>(socket)); }

// ---- UDP

Result<UdpSocket> UdpSocket::bind(const SocketAddress& local) {
  auto handle = new_socket(family_of(local.ip), SOCK_DGRAM, IPPROTO_UDP);
  if (!handle) return fail(handle.error());
  const NativeAddress address = to_native_address<int>(local);
  if (::bind(native(*handle), reinterpret_cast<const sockaddr*>(&address.storage),
             address.length) != 0) {
    // The error is built before the handle goes out of scope and closes the socket.
    return fail(socket_error());
  }
  return UdpSocket(std::move(*handle));
}

Result<void> UdpSocket::set_broadcast(bool enabled) {
  // Winsock reads a four-byte BOOL here, so the one-byte bool cannot be passed directly.
  const BOOL value = enabled ? TRUE : FALSE;
  return set_option(handle_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

// Once set, a receive_from that waits too long fails with the kind TimedOut.
Result<void> UdpSocket::set_receive_timeout(std::chrono::nanoseconds timeout) {
  return set_timeout(handle_, SO_RCVTIMEO, timeout);
}

Result<size_t> UdpSocket::send_to(std::span<const uint8_t> bytes, const SocketAddress& to) {
  const NativeAddress address = to_native_address<int>(to);
  const int n = ::sendto(native(handle_), reinterpret_cast<const char*>(bytes.data()),
                         clamp_length(bytes.size()), 0,
                         reinterpret_cast<const sockaddr*>(&address.storage), address.length);
  if (n != SOCKET_ERROR) return static_cast<size_t>(n);
  return fail(socket_error());
}

// Returns one datagram with its sender. One that is longer than the buffer is reported by Winsock
// as an error, not as a shortened success, so the buffer must fit the largest expected message.
Result<Datagram> UdpSocket::receive_from(std::span<uint8_t> buffer) {
  sockaddr_storage from{};
  int length = sizeof from;
  const int n =
      ::recvfrom(native(handle_), reinterpret_cast<char*>(buffer.data()),
                 clamp_length(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n != SOCKET_ERROR) return Datagram{static_cast<size_t>(n), from_native(from)};
  return fail(socket_error());
}

Result<SocketAddress> UdpSocket::local_address() const { return name_of(handle_, false); }

// ---- TCP

Result<TcpSocket> TcpSocket::connect(const SocketAddress& to, std::chrono::milliseconds timeout,
                                     const std::function<bool()>& stop) {
  auto handle = new_socket(family_of(to.ip), SOCK_STREAM, IPPROTO_TCP);
  if (!handle) return fail(handle.error());
  const SOCKET s = native(*handle);
  u_long non_blocking = 1;
  if (::ioctlsocket(s, FIONBIO, &non_blocking) != 0) return fail(socket_error());
  const NativeAddress address = to_native_address<int>(to);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return fail(socket_error());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    fd_set writable;
    fd_set failed;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail(os_error(WSAETIMEDOUT));
      if (stop && stop()) return fail(connect_stopped_error());
      const auto ms = (stop ? std::min(left, CONNECT_STOP_INTERVAL) : left).count();
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
      const int rc = ::select(0, nullptr, &writable, &failed, &tv);
      if (rc == SOCKET_ERROR) return fail(socket_error());
      if (rc > 0) break;
    }
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
      return fail(socket_error());
    }
    // select's reference: a socket in exceptfds failed its connect, whatever SO_ERROR reads.
    if (const auto failed_code =
            connect_failure(static_cast<uint32_t>(error), FD_ISSET(s, &failed) != 0, WSAENOTCONN)) {
      return fail(os_error(*failed_code));
    }
  }
  non_blocking = 0;
  if (::ioctlsocket(s, FIONBIO, &non_blocking) != 0) return fail(socket_error());
  return TcpSocket(std::move(*handle));
}

Result<void> TcpSocket::set_no_delay(bool enabled) {
  const BOOL value = enabled ? TRUE : FALSE;
  return set_option(handle_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

Result<void> TcpSocket::set_read_timeout(std::optional<std::chrono::nanoseconds> timeout) {
  return set_timeout(handle_, SO_RCVTIMEO, timeout);
}

Result<void> TcpSocket::set_write_timeout(std::optional<std::chrono::nanoseconds> timeout) {
  return set_timeout(handle_, SO_SNDTIMEO, timeout);
}

// May send fewer bytes than given, so the caller has to continue from the returned count.
Result<size_t> TcpSocket::send(std::span<const uint8_t> bytes) {
  const int n = ::send(native(handle_), reinterpret_cast<const char*>(bytes.data()),
                       clamp_length(bytes.size()), 0);
  if (n != SOCKET_ERROR) return static_cast<size_t>(n);
  return fail(socket_error());
}

Result<size_t> TcpSocket::receive(std::span<uint8_t> buffer) {
  if (!stop_) {
    const int n = ::recv(native(handle_), reinterpret_cast<char*>(buffer.data()),
                         clamp_length(buffer.size()), 0);
    if (n != SOCKET_ERROR) return static_cast<size_t>(n);
    return fail(socket_error());
  }
  // A connection that can be stopped: WSARecv's reference promises that a shutdown forbids
  // later receives, not that it releases one already blocked on another handle. So the
  // receive is overlapped and waited on together with the stop.
  if (stop_->is_set() || !handle_.valid()) {
    handle_.reset();
    return 0;
  }
  const SOCKET s = native(handle_);
  win32::UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!done.valid()) return fail(last_os_error());
  WSAOVERLAPPED overlapped{};
  overlapped.hEvent = done.get();
  WSABUF piece{static_cast<ULONG>(clamp_length(buffer.size())),
               reinterpret_cast<char*>(buffer.data())};
  DWORD got = 0;
  DWORD flags = 0;
  if (::WSARecv(s, &piece, 1, &got, &flags, &overlapped, nullptr) == 0) {
    return static_cast<size_t>(got);
  }
  if (const int code = WSAGetLastError(); code != WSA_IO_PENDING) {
    if (stop_->is_set()) return 0;
    return fail(os_error(static_cast<uint32_t>(code)));
  }
  const HANDLE waits[2] = {done.get(), stop_->event.get()};
  const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, receive_wait(s));
  if (woke == WAIT_OBJECT_0) {
    if (::WSAGetOverlappedResult(s, &overlapped, &got, FALSE, &flags)) {
      return static_cast<size_t>(got);
    }
    const int code = WSAGetLastError();
    // A shutdown or reset that came with the stop is the stop's clean end.
    if (stop_->is_set()) return 0;
    return fail(os_error(static_cast<uint32_t>(code)));
  }
  if (woke == WAIT_OBJECT_0 + 1) {
    // Stopped: closing this handle aborts its pending receive (WSA_OPERATION_ABORTED, per
    // closesocket's reference), and the receive is cancelled first in case the handle is not
    // the socket's last (a cancel fails harmlessly when the receive has just completed); the
    // buffer stays in use until the receive has completed.
    (void)CancelIoEx(reinterpret_cast<HANDLE>(s), &overlapped);
    handle_.reset();
    WaitForSingleObject(done.get(), INFINITE);
    return 0;
  }
  // The time-out (or a failed wait): the receive is cancelled, and taken if it completed
  // meanwhile.
  const DWORD wait_error = woke == WAIT_FAILED ? GetLastError() : 0;
  (void)CancelIoEx(reinterpret_cast<HANDLE>(s), &overlapped);
  if (::WSAGetOverlappedResult(s, &overlapped, &got, TRUE, &flags)) {
    return static_cast<size_t>(got);
  }
  if (wait_error != 0) return fail(os_error(wait_error));
  return fail(os_error(WSAETIMEDOUT));
}

Result<bool> TcpSocket::wait_readable(std::chrono::nanoseconds timeout) {
  const auto us =
      std::max<int64_t>(1000, std::chrono::ceil<std::chrono::microseconds>(timeout).count());
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(native(handle_), &readable);
  const auto capped = std::min<int64_t>(us, int64_t{1} << 40);
  timeval tv{static_cast<long>(capped / 1000000), static_cast<long>(capped % 1000000)};
  const int rc = ::select(0, &readable, nullptr, nullptr, &tv);
  if (rc == SOCKET_ERROR) return fail(socket_error());
  return rc > 0;
}

Error receive_timed_out_error() { return os_error(WSAETIMEDOUT); }

bool is_datagram_too_large(const Error& error) { return error.code == uint32_t{WSAEMSGSIZE}; }

Result<TcpSocket> TcpSocket::duplicate() const {
  if (!stop_) {
    auto stop = std::make_shared<ReceiveStop>();
    stop->event = win32::UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop->event.valid()) return fail(last_os_error());
    stop_ = std::move(stop);
  }
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(native(handle_), GetCurrentProcessId(), &info) != 0) {
    return fail(socket_error());
  }
  auto handle = new_socket(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info);
  if (!handle) return fail(handle.error());
  TcpSocket copy(std::move(*handle));
  copy.stop_ = stop_;
  return copy;
}

Result<void> TcpSocket::shutdown_both() {
  const bool shut = ::shutdown(native(handle_), SD_BOTH) == 0;
  const Error error = shut ? Error{} : socket_error();
  if (stop_) SetEvent(stop_->event.get());
  if (!shut) return fail(error);
  return {};
}

Result<void> TcpSocket::set_abortive_close() {
  // Linger switched on with zero seconds: closing then resets the connection and drops unsent data
  // instead of finishing in the background.
  const linger value{1, 0};
  return set_option(handle_, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

Result<SocketAddress> TcpSocket::local_address() const { return name_of(handle_, false); }
Result<SocketAddress> TcpSocket::peer_address() const { return name_of(handle_, true); }

// With port 0 the system picks a free port, which local_address then tells.
Result<TcpListener> TcpListener::bind(const SocketAddress& local, int backlog) {
  auto handle = new_socket(family_of(local.ip), SOCK_STREAM, IPPROTO_TCP);
  if (!handle) return fail(handle.error());
  const NativeAddress address = to_native_address<int>(local);
  if (::bind(native(*handle), reinterpret_cast<const sockaddr*>(&address.storage),
             address.length) != 0 ||
      ::listen(native(*handle), backlog) != 0) {
    return fail(socket_error());
  }
  return TcpListener(std::move(*handle));
}

Result<TcpSocket> TcpListener::accept() {
  while (true) {
    // The peer's address is not collected here; peer_address asks for it later.
    const SOCKET s = ::accept(native(handle_), nullptr, nullptr);
    if (s != INVALID_SOCKET) return TcpSocket(SocketHandle(static_cast<NativeSocket>(s)));
    const int code = WSAGetLastError();
    // A connection that was reset while it waited in the backlog: wait for the next.
    if (code == WSAECONNRESET) continue;
    return fail(os_error(static_cast<uint32_t>(code)));
  }
}

Result<SocketAddress> TcpListener::local_address() const { return name_of(handle_, false); }

// ---- Adapters

uint32_t get_adapters_addresses(uint32_t flags, std::span<uint64_t> words, uint32_t& size) {
  // The length never exceeds the real buffer: two words and a size of 100 give 16. Words of 64
  // bits also give the records the alignment they need.
  ULONG length = static_cast<ULONG>(std::min<size_t>(size, words.size() * 8));
  const ULONG result = GetAdaptersAddresses(
      AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(words.data()), &length);
  // Windows writes the needed size here when the buffer was too small, so the caller can enlarge
  // it and try again. The return value is the plain system code, 0 for success.
  size = length;
  return result;
}

// Expects a buffer that get_adapters_addresses filled successfully. Its records are linked by
// pointers into that same buffer, so it must be parsed where it was filled and not from a copy. An
// adapter without IPv4 addresses still gives a record, with an empty list.
std::vector<AdapterRecord> adapter_records(std::span<const uint64_t> words) {
  std::vector<AdapterRecord> out;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(words.data());
       adapter != nullptr; adapter = adapter->Next) {
    AdapterRecord record;
    record.up = adapter->OperStatus == IfOperStatusUp;
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      UnicastAddress entry;
      std::memcpy(entry.address.bytes.data(),
                  &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
      entry.prefix_length = unicast->OnLinkPrefixLength;
      record.unicast.push_back(entry);
    }
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace ovelt::platform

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

namespace ovelt::platform {
namespace {

void ensure_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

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
  DWORD ms = 0;
  if (timeout) {
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(*timeout).count();
    ms = static_cast<DWORD>(std::clamp<long long>(count, 1, 0xFFFFFFFE));
  }
  return set_option(handle, SOL_SOCKET, name, &ms, sizeof ms);
}

Result<SocketAddress> name_of(const SocketHandle& handle, bool peer) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  const int rc =
      peer ? ::getpeername(native(handle), reinterpret_cast<sockaddr*>(&storage), &length)
           : ::getsockname(native(handle), reinterpret_cast<sockaddr*>(&storage), &length);
  if (rc != 0) return fail(socket_error());
  return from_native(storage);
}

int clamp_length(size_t size) { return static_cast<int>(std::min<size_t>(size, INT_MAX)); }

}  // namespace

void SocketTraits::close(NativeSocket socket) { ::closesocket(static_cast<SOCKET>(socket)); }

// ---- UDP

Result<UdpSocket> UdpSocket::bind(const SocketAddress& local) {
  auto handle = new_socket(family_of(local.ip), SOCK_DGRAM, IPPROTO_UDP);
  if (!handle) return fail(handle.error());
  const NativeAddress address = to_native_address<int>(local);
  if (::bind(native(*handle), reinterpret_cast<const sockaddr*>(&address.storage),
             address.length) != 0) {
    return fail(socket_error());
  }
  return UdpSocket(std::move(*handle));
}

Result<void> UdpSocket::set_broadcast(bool enabled) {
  const BOOL value = enabled ? TRUE : FALSE;
  return set_option(handle_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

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

Result<TcpSocket> TcpSocket::connect(const SocketAddress& to, std::chrono::milliseconds timeout) {
  auto handle = new_socket(family_of(to.ip), SOCK_STREAM, IPPROTO_TCP);
  if (!handle) return fail(handle.error());
  const SOCKET s = native(*handle);
  u_long non_blocking = 1;
  if (::ioctlsocket(s, FIONBIO, &non_blocking) != 0) return fail(socket_error());
  const NativeAddress address = to_native_address<int>(to);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return fail(socket_error());
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    const auto ms = timeout.count();
    timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    const int rc = ::select(0, nullptr, &writable, &failed, &tv);
    if (rc == SOCKET_ERROR) return fail(socket_error());
    if (rc == 0) return fail(os_error(WSAETIMEDOUT));
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
      return fail(socket_error());
    }
    if (error != 0) return fail(os_error(static_cast<uint32_t>(error)));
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

Result<size_t> TcpSocket::send(std::span<const uint8_t> bytes) {
  const int n = ::send(native(handle_), reinterpret_cast<const char*>(bytes.data()),
                       clamp_length(bytes.size()), 0);
  if (n != SOCKET_ERROR) return static_cast<size_t>(n);
  return fail(socket_error());
}

Result<size_t> TcpSocket::receive(std::span<uint8_t> buffer) {
  const int n = ::recv(native(handle_), reinterpret_cast<char*>(buffer.data()),
                       clamp_length(buffer.size()), 0);
  if (n != SOCKET_ERROR) return static_cast<size_t>(n);
  return fail(socket_error());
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
  WSAPROTOCOL_INFOW info{};
  if (WSADuplicateSocketW(native(handle_), GetCurrentProcessId(), &info) != 0) {
    return fail(socket_error());
  }
  auto handle = new_socket(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info);
  if (!handle) return fail(handle.error());
  return TcpSocket(std::move(*handle));
}

Result<void> TcpSocket::shutdown_both() {
  if (::shutdown(native(handle_), SD_BOTH) != 0) return fail(socket_error());
  return {};
}

Result<void> TcpSocket::set_abortive_close() {
  const linger value{1, 0};
  return set_option(handle_, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

Result<SocketAddress> TcpSocket::local_address() const { return name_of(handle_, false); }
Result<SocketAddress> TcpSocket::peer_address() const { return name_of(handle_, true); }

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
  ULONG length = static_cast<ULONG>(std::min<size_t>(size, words.size() * 8));
  const ULONG result = GetAdaptersAddresses(
      AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(words.data()), &length);
  size = length;
  return result;
}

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

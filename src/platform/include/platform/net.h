// Sockets and the adapter list: UDP with broadcast, TCP with time-outs and duplicates.
//
// Every call maps its failure to an error value with the system's text; a call interrupted by a
// signal is repeated here, never reported. On Windows a blocking call that another thread
// cancels by closing the socket fails with WSAEINTR, kind Other (it is never repeated: after it
// only closing is safe). A receive or send that runs into its time-out fails with kind TimedOut
// in both builds.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/unique_handle.h"

namespace ovelt::platform {

// An IPv4 or IPv6 address; only the first 4 bytes count for IPv4.
struct IpAddress {
  enum class Family : uint8_t { V4, V6 };
  Family family = Family::V4;
  std::array<uint8_t, 16> bytes{};

  static IpAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    IpAddress ip;
    ip.bytes[0] = a;
    ip.bytes[1] = b;
    ip.bytes[2] = c;
    ip.bytes[3] = d;
    return ip;
  }
  static IpAddress v6(const std::array<uint8_t, 16>& bytes) {
    IpAddress ip;
    ip.family = Family::V6;
    ip.bytes = bytes;
    return ip;
  }
  // The IPv4 address as a host-order number.
  uint32_t v4_value() const {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
  }
  static IpAddress v4_from_value(uint32_t value) {
    return v4(static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value));
  }

  friend bool operator==(const IpAddress& a, const IpAddress& b) {
    if (a.family != b.family) return false;
    const size_t n = a.family == Family::V4 ? 4 : 16;
    for (size_t i = 0; i < n; ++i) {
      if (a.bytes[i] != b.bytes[i]) return false;
    }
    return true;
  }
};

// The standard text form: dotted decimal for IPv4; for IPv6 lower-case groups with the longest
// run of two or more zero groups shortened to "::" (the first of equal runs), and an
// IPv4-mapped address as ::ffff:a.b.c.d.
std::string ip_address_text(const IpAddress& ip);

// Dotted decimal IPv4 text of four numbers 0..255 without leading zeros; nothing otherwise.
std::optional<IpAddress> parse_ipv4(std::string_view text);

struct SocketAddress {
  IpAddress ip;
  uint16_t port = 0;
};

// How a non-blocking connect that the wait reported ended: the socket's SO_ERROR and whether
// the wait put it in its failure set (select's exceptfds; POLLERR or POLLHUP). A socket in the
// failure set has failed even when SO_ERROR reads 0, and then fails with not_connected.
// Nothing: connected.
std::optional<uint32_t> connect_failure(uint32_t so_error, bool in_failure_set,
                                        uint32_t not_connected);

// The failure of a connect whose stop answered true (kind Interrupted).
Error connect_stopped_error();

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
inline constexpr NativeSocket INVALID_NATIVE_SOCKET = ~NativeSocket{0};
#else
using NativeSocket = int;
inline constexpr NativeSocket INVALID_NATIVE_SOCKET = -1;
#endif

struct SocketTraits {
  using value_type = NativeSocket;
  static constexpr NativeSocket invalid() { return INVALID_NATIVE_SOCKET; }
  // closesocket (Windows), close (simulated build).
  static void close(NativeSocket socket);
};

// Owns one socket; closes it when it goes.
using SocketHandle = UniqueHandle<SocketTraits>;

struct Datagram {
  size_t size = 0;
  SocketAddress from;
};

// The error that a receive gives when its time-out passes, as the system words it.
Error receive_timed_out_error();

// Whether a datagram receive failed because the datagram was larger than the buffer (the rest
// of that datagram is gone; the socket is fine).
bool is_datagram_too_large(const Error& error);

class UdpSocket {
 public:
  // An IPv4 UDP socket bound to the address (0.0.0.0 port 0: any address, a port of the
  // system's choice).
  static Result<UdpSocket> bind(const SocketAddress& local);

  Result<void> set_broadcast(bool enabled);
  // SO_RCVTIMEO; the duration must be greater than zero.
  Result<void> set_receive_timeout(std::chrono::nanoseconds timeout);
  Result<size_t> send_to(std::span<const uint8_t> bytes, const SocketAddress& to);
  // One datagram into the buffer. A datagram longer than the buffer fails (as Windows reports
  // it) instead of being cut.
  Result<Datagram> receive_from(std::span<uint8_t> buffer);
  Result<SocketAddress> local_address() const;

 private:
  explicit UdpSocket(SocketHandle handle) : handle_(std::move(handle)) {}
  SocketHandle handle_;
};

// What a connection's handles share so that a stop reaches a receive on another thread; it
// exists once the connection has been duplicated (Windows only: the simulated build needs none).
struct ReceiveStop;

class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(SocketHandle handle) : handle_(std::move(handle)) {}

  // Connects to the address; a connect that takes longer than the time-out fails with kind
  // TimedOut. While it waits, the stop (when given) is asked at least every
  // CONNECT_STOP_INTERVAL; once it answers true the connect fails with kind Interrupted. The
  // socket is blocking afterwards.
  static constexpr std::chrono::milliseconds CONNECT_STOP_INTERVAL{100};
  static Result<TcpSocket> connect(const SocketAddress& to, std::chrono::milliseconds timeout,
                                   const std::function<bool()>& stop = {});

  bool valid() const { return handle_.valid(); }
  void close() { handle_.reset(); }

  Result<void> set_no_delay(bool enabled);
  // SO_RCVTIMEO / SO_SNDTIMEO; nothing clears the time-out (no limit).
  Result<void> set_read_timeout(std::optional<std::chrono::nanoseconds> timeout);
  Result<void> set_write_timeout(std::optional<std::chrono::nanoseconds> timeout);
  // One send call: the number of bytes the system took.
  Result<size_t> send(std::span<const uint8_t> bytes);
  // One receive call: the number of bytes that arrived, 0 when the peer ended the stream or
  // when the connection was stopped (shutdown_both on any of its handles), also when the stop
  // came while the receive waited and whatever the connection's own end then was (shut down
  // or reset). After a stop the receiving handle is closed and every later receive gives 0.
  Result<size_t> receive(std::span<uint8_t> buffer);
  // Waits at most the time (at least 1 ms counts) until a receive would not block: true then
  // (bytes, the peer's end or an error are there), false when the time passed.
  Result<bool> wait_readable(std::chrono::nanoseconds timeout);
  // A second handle of the same connection, for another thread; it and every handle
  // duplicated from either share one stop.
  Result<TcpSocket> duplicate() const;
  // Ends both directions of the connection, then stops it: a receive that any handle of the
  // connection waits in, or makes later, ends as above. The stop is certain on both systems:
  // on Windows, where a shutdown is not promised to release a receive blocked on another
  // handle, the receiving handle waits on its overlapped receive and on the stop together and,
  // once stopped, closes itself, which aborts its receive; on POSIX the shutdown itself ends
  // the receive. The stop comes whatever the shutdown's result.
  Result<void> shutdown_both();
  // Makes the close reset the connection (SO_LINGER with a zero time), for peers of the tests.
  Result<void> set_abortive_close();
  Result<SocketAddress> local_address() const;
  Result<SocketAddress> peer_address() const;

 private:
  friend struct SocketAccess;  // the simulated build's test API reads its options
  SocketHandle handle_;
  // Made by the first duplicate, which may be asked of a const handle.
  mutable std::shared_ptr<ReceiveStop> stop_;
};

class TcpListener {
 public:
  // Listens on the address (port 0: one of the system's choice) with the given backlog.
  static Result<TcpListener> bind(const SocketAddress& local, int backlog);
  Result<TcpSocket> accept();
  Result<SocketAddress> local_address() const;

 private:
  explicit TcpListener(SocketHandle handle) : handle_(std::move(handle)) {}
  SocketHandle handle_;
};

// The adapter list as GetAdaptersAddresses gives it.
inline constexpr uint32_t ADAPTER_FLAGS_SKIP_ANYCAST_MULTICAST_DNS = 0xE;
inline constexpr uint32_t ADAPTERS_SUCCESS = 0;
inline constexpr uint32_t ADAPTERS_BUFFER_OVERFLOW = 111;  // ERROR_BUFFER_OVERFLOW

// One GetAdaptersAddresses(AF_INET, flags, no reserved pointer, buffer, &size) call. size is
// the buffer's size in bytes on the way in (at most words.size() * 8) and what the call leaves
// in it on the way out. Returns the call's result code.
uint32_t get_adapters_addresses(uint32_t flags, std::span<uint64_t> words, uint32_t& size);

struct UnicastAddress {
  IpAddress address;
  uint8_t prefix_length = 0;
};

struct AdapterRecord {
  bool up = false;  // OperStatus is IfOperStatusUp
  std::vector<UnicastAddress> unicast;
};

// The adapter records that a successful call left in the buffer, in their order.
std::vector<AdapterRecord> adapter_records(std::span<const uint64_t> words);

}  // namespace ovelt::platform

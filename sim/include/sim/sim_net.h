// Control of the simulated adapter list, for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/net.h"

namespace ovelt::sim {

// The adapters that get_adapters_addresses reports instead of the machine's own (getifaddrs);
// nothing returns to the machine's.
void set_adapters(std::optional<std::vector<platform::AdapterRecord>> adapters);

// Result codes that the next calls of get_adapters_addresses return instead of their own, in
// order; a failing scripted call leaves the size that the real list needs in its size argument.
void script_adapter_results(std::vector<uint32_t> results);

// One call as get_adapters_addresses saw it: the flags, the size it was given and the length
// of the buffer in eight-byte words.
struct AdapterCall {
  uint32_t flags = 0;
  uint32_t size = 0;
  size_t words = 0;
};
std::vector<AdapterCall> adapter_calls();
void clear_adapter_calls();

// Datagrams that the program sends to `to` reach each address of `deliver_to` instead (a
// broadcast reaching every tablet of a test on loopback).
struct DatagramRoute {
  platform::SocketAddress to;
  std::vector<platform::SocketAddress> deliver_to;
};

// While routes are set, a datagram to an address that no route names and that is not a
// loopback address is dropped (and reported as sent), so that no probe of a test leaves the
// machine. Nothing: the machine's own network again.
void set_datagram_routes(std::optional<std::vector<DatagramRoute>> routes);

// The options of a TCP socket as the system holds them (TCP_NODELAY, SO_RCVTIMEO,
// SO_SNDTIMEO); a time-out of nothing is no limit.
struct TcpOptions {
  bool no_delay = false;
  std::optional<std::chrono::microseconds> read_timeout;
  std::optional<std::chrono::microseconds> write_timeout;
};
TcpOptions tcp_options(const platform::TcpSocket& socket);

}  // namespace ovelt::sim

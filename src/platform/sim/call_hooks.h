// Inside the simulated build: the faults, hooks and datagram routes that sim_faults.h and
// sim_net.h set. Not for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/net.h"
#include "platform/process.h"

namespace ovelt::sim::detail {

// The errno value the call fails with this time, if a fault is set for it (using it up).
std::optional<uint32_t> take_fault(std::string_view call);

void run_process_start_hook(const platform::ProcessCommand& command);

// Where a datagram to the address goes while routes are set: the routed addresses, the
// address itself when it is loopback, none when it would leave the machine. Nothing when no
// routes are set (the machine's own network).
std::optional<std::vector<platform::SocketAddress>> route_datagram(
    const platform::SocketAddress& to);

}  // namespace ovelt::sim::detail

/*
 * Redirects simulated datagrams by a table that a test installs with set_datagram_routes;
 * route_datagram looks up each destination in it under the shared lock.
 */
#include <mutex>

#include "posix/hooks.h"
#include "sim/sim_net.h"

namespace ovelt::sim {
namespace {

struct Routes {
  std::mutex lock;
  std::optional<std::vector<DatagramRoute>> routes;
};

Routes& routes() {
  // Never destroyed: the program's detached threads may still use it while the process ends.
  static Routes& state = *new Routes;
  return state;
}

bool is_loopback(const platform::IpAddress& ip) {
  if (ip.family == platform::IpAddress::Family::V4) return ip.bytes[0] == 127;
  for (size_t i = 0; i < 15; ++i) {
    if (ip.bytes[i] != 0) return false;
  }
  return ip.bytes[15] == 1;
}

}  // namespace

void set_datagram_routes(std::optional<std::vector<DatagramRoute>> table) {
  auto& state = routes();
  std::lock_guard guard(state.lock);
  state.routes = std::move(table);
}

}  // namespace ovelt::sim

namespace ovelt::platform::hooks {

std::optional<std::vector<SocketAddress>> route_datagram(const SocketAddress& to) {
  auto& state = sim::routes();
  std::lock_guard guard(state.lock);
  // With no table the answer is nullopt; with an empty table it is still a list, empty for
  // destinations other than loopback.
  if (!state.routes) return std::nullopt;
  for (const auto& route : *state.routes) {
    if (route.to.ip == to.ip && route.to.port == to.port) return route.deliver_to;
  }
  if (sim::is_loopback(to.ip)) return std::vector<SocketAddress>{to};
  return std::vector<SocketAddress>{};
}

}  // namespace ovelt::platform::hooks

/*
 * Serves a simulated adapter query from a list set by a test or, without one, from the machine's
 * own IPv4 interfaces. The query encodes the list into the caller's buffer, and a separate decoder
 * turns that buffer back into records, so both must agree on the byte layout. Test controls and
 * queries share one state behind a mutex. The last part stands apart from this and reads a TCP
 * socket's options back from the system.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <bit>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/net.h"
#include "sim/sim_net.h"

namespace ovelt::platform {

// ---- Adapters
//
// The simulated call writes its own compact records into the buffer: a count of adapters, then
// per adapter its state, its count of addresses and each address with its prefix length.

namespace {

// The mutex guards every field. An empty optional selects the machine's adapters, while a present
// but empty list means a machine with none.
struct AdapterState {
  std::mutex mutex;
  std::optional<std::vector<AdapterRecord>> adapters;
  std::vector<uint32_t> scripted;
  std::vector<sim::AdapterCall> calls;
};

AdapterState& adapter_state() {
  // Never destroyed: the program's detached threads may still use it while the process ends.
  static AdapterState& state = *new AdapterState;
  return state;
}

// getifaddrs gives one entry per address, so entries are grouped by interface name. Interfaces
// without an IPv4 address are left out, and a failed query gives an empty list.
std::vector<AdapterRecord> machine_adapters() {
  std::vector<AdapterRecord> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  std::map<std::string, size_t> index;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    // For a name already seen, emplace keeps the old index, so a further address joins the
    // existing record.
    auto [at, added] = index.emplace(entry->ifa_name, out.size());
    if (added) {
      AdapterRecord record;
      record.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
      out.push_back(record);
    }
    UnicastAddress unicast;
    std::memcpy(unicast.address.bytes.data(),
                &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, 4);
    if (entry->ifa_netmask != nullptr) {
      const uint32_t mask =
          ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
      unicast.prefix_length = static_cast<uint8_t>(std::popcount(mask));
    }
    out[at->second].unicast.push_back(unicast);
  }
  ::freeifaddrs(list);
  return out;
}

// Numbers are written low byte first, and each address takes 18 bytes whatever its family. One
// adapter with one address needs 4 + 8 + 18 = 30 bytes.
std::vector<uint8_t> encode_adapters(const std::vector<AdapterRecord>& adapters) {
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(static_cast<uint32_t>(adapters.size()));
  for (const auto& adapter : adapters) {
    put32(adapter.up ? 1 : 0);
    put32(static_cast<uint32_t>(adapter.unicast.size()));
    for (const auto& unicast : adapter.unicast) {
      out.push_back(unicast.address.family == IpAddress::Family::V4 ? 4 : 6);
      out.push_back(unicast.prefix_length);
      out.insert(out.end(), unicast.address.bytes.begin(), unicast.address.bytes.end());
    }
  }
  return out;
}

}  // namespace

// Every call is recorded, with the size as given, before it can change. On success the size
// argument is left as it was.
uint32_t get_adapters_addresses(uint32_t flags, std::span<uint64_t> words, uint32_t& size) {
  auto& state = adapter_state();
  std::lock_guard lock(state.mutex);
  state.calls.push_back(sim::AdapterCall{flags, size, words.size()});
  const std::vector<uint8_t> encoded =
      encode_adapters(state.adapters ? *state.adapters : machine_adapters());
  const auto needed = static_cast<uint32_t>(encoded.size());
  if (!state.scripted.empty()) {
    const uint32_t result = state.scripted.front();
    state.scripted.erase(state.scripted.begin());
    // A scripted success only uses up its turn: the call goes on and can still report an overflow.
    if (result != ADAPTERS_SUCCESS) {
      size = needed;
      return result;
    }
  }
  // The smaller of the claimed size and the real buffer counts. For 30 needed bytes, three words
  // hold 24 and overflow, while four suffice if size is at least 30.
  const size_t capacity = std::min<size_t>(size, words.size() * 8);
  if (capacity < needed) {
    size = needed;
    return ADAPTERS_BUFFER_OVERFLOW;
  }
  std::memcpy(words.data(), encoded.data(), encoded.size());
  return ADAPTERS_SUCCESS;
}

// Mirrors encode_adapters field by field. The counts in the data alone decide how far it reads, so
// the words must come from a successful get_adapters_addresses call.
std::vector<AdapterRecord> adapter_records(std::span<const uint64_t> words) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
  size_t pos = 0;
  auto get32 = [&]() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[pos++]} << (8 * i);
    return v;
  };
  std::vector<AdapterRecord> out;
  const uint32_t count = get32();
  for (uint32_t a = 0; a < count; ++a) {
    AdapterRecord record;
    record.up = get32() != 0;
    const uint32_t addresses = get32();
    for (uint32_t u = 0; u < addresses; ++u) {
      UnicastAddress unicast;
      unicast.address.family = bytes[pos++] == 4 ? IpAddress::Family::V4 : IpAddress::Family::V6;
      unicast.prefix_length = bytes[pos++];
      std::memcpy(unicast.address.bytes.data(), bytes + pos, 16);
      pos += 16;
      record.unicast.push_back(unicast);
    }
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace ovelt::platform

namespace ovelt::sim {

void set_adapters(std::optional<std::vector<platform::AdapterRecord>> adapters) {
  auto& state = platform::adapter_state();
  std::lock_guard lock(state.mutex);
  state.adapters = std::move(adapters);
}

// Replaces any results still waiting rather than adding to them.
void script_adapter_results(std::vector<uint32_t> results) {
  auto& state = platform::adapter_state();
  std::lock_guard lock(state.mutex);
  state.scripted = std::move(results);
}

std::vector<AdapterCall> adapter_calls() {
  auto& state = platform::adapter_state();
  std::lock_guard lock(state.mutex);
  return state.calls;
}

void clear_adapter_calls() {
  auto& state = platform::adapter_state();
  std::lock_guard lock(state.mutex);
  state.calls.clear();
}

}  // namespace ovelt::sim

namespace ovelt::platform {

struct SocketAccess {
  static int native(const TcpSocket& socket) { return socket.handle_.get(); }
};

}  // namespace ovelt::platform

namespace ovelt::sim {

namespace {

// The system reports no limit as a zero time, which becomes nothing here, as does a failed query.
// One second and 500000 microseconds give 1500000.
std::optional<std::chrono::microseconds> timeout_of(int fd, int name) {
  timeval tv{};
  socklen_t length = sizeof tv;
  if (::getsockopt(fd, SOL_SOCKET, name, &tv, &length) != 0) return std::nullopt;
  if (tv.tv_sec == 0 && tv.tv_usec == 0) return std::nullopt;
  return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
}

}  // namespace

TcpOptions tcp_options(const platform::TcpSocket& socket) {
  const int fd = platform::SocketAccess::native(socket);
  TcpOptions options;
  int value = 0;
  socklen_t length = sizeof value;
  options.no_delay = ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
  options.read_timeout = timeout_of(fd, SO_RCVTIMEO);
  options.write_timeout = timeout_of(fd, SO_SNDTIMEO);
  return options;
}

}  // namespace ovelt::sim

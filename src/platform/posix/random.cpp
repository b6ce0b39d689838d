#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "platform/random.h"

namespace ovelt::platform {

void system_random(std::span<uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::getrandom(bytes.data(), bytes.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without a random source no key can be made safely.
      std::abort();
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
}

}  // namespace ovelt::platform

// File descriptors of the simulated build, closed when they go.
#pragma once

#include <unistd.h>

#include "platform/unique_handle.h"

namespace ovelt::sim {

struct FdTraits {
  using value_type = int;
  static constexpr int invalid() { return -1; }
  static constexpr bool is_valid(int fd) { return fd >= 0; }
  static void close(int fd) { ::close(fd); }
};

using Fd = platform::UniqueHandle<FdTraits>;

}  // namespace ovelt::sim

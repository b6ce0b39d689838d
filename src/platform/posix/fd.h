// File descriptors, closed when they go.
#pragma once

#include <unistd.h>

#include <cerrno>

#include "platform/unique_handle.h"

namespace ovelt::platform::posix {

// Makes a system call again while a signal interrupts it (-1 with errno EINTR), so that no
// call of this backend reports an interruption.
template <class Call>
auto repeat_interrupted(Call call) {
  while (true) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

struct FdTraits {
  using value_type = int;
  static constexpr int invalid() { return -1; }
  static constexpr bool is_valid(int fd) { return fd >= 0; }
  static void close(int fd) { ::close(fd); }
};

using Fd = UniqueHandle<FdTraits>;

}  // namespace ovelt::platform::posix

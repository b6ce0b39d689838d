// What a Windows call that reports its failure through the thread's last error left behind.
#pragma once

#include <cstdint>

namespace ovelt::platform {

struct CallOutcome {
  bool ok = false;
  uint32_t last_error = 0;  // GetLastError right after the call; meaningful when !ok
};

}  // namespace ovelt::platform

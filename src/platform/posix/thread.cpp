#include "platform/thread.h"

#include <system_error>
#include <thread>

#include "platform/os_error.h"
#include "posix/hooks.h"

namespace ovelt::platform {

Result<void> start_detached_thread(std::move_only_function<void()> body) {
  if (const auto code = hooks::take_fault(hooks::FaultableCall::ThreadStart)) {
    return fail(os_error(*code));
  }
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    return fail(os_error(static_cast<uint32_t>(error.code().value())));
  }
  return {};
}

}  // namespace ovelt::platform

/*
 * Runs a callable on a new thread that nobody joins, passing it as a heap object whose ownership
 * moves to the thread once creation succeeds.
 */
#include "platform/thread.h"

#include <windows.h>

#include <memory>

#include "platform/os_error.h"

namespace ovelt::platform {
namespace {

using Body = std::move_only_function<void()>;

DWORD WINAPI run_body(void* parameter) {
  const std::unique_ptr<Body> body(static_cast<Body*>(parameter));
  (*body)();
  return 0;
}

}  // namespace

Result<void> start_detached_thread(std::move_only_function<void()> body) {
  auto owned = std::make_unique<Body>(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, &run_body, owned.get(), 0, nullptr);
  if (thread == nullptr) return fail(last_os_error());
  owned.release();  // the thread owns it now
  // Closing the handle does not stop the thread.
  CloseHandle(thread);
  return {};
}

}  // namespace ovelt::platform

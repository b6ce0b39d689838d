// Threads that nobody waits for.
#pragma once

#include <functional>

#include "platform/error.h"

namespace ovelt::platform {

// Runs the body on a new thread without a name and with the default stack size; the thread's
// handle is closed at once (CreateThread, then CloseHandle), so nothing ever joins it. When
// the thread cannot be made, the body is destroyed without running.
Result<void> start_detached_thread(std::move_only_function<void()> body);

}  // namespace ovelt::platform

// The two steps of starting a child on Windows, apart so that a test can look at the child
// between them.
#pragma once

#include <windows.h>

#include "platform/process.h"

namespace ovelt::platform::win32 {

// start_process up to CreateProcessW with CREATE_SUSPENDED and the assignment to the job:
// the child exists, in the job, and has run no instruction yet.
Result<StartedProcess> start_suspended(const ProcessCommand& command,
                                       const OutputFile* error_output, const JobObject* job);

// ResumeThread on the child's main thread; a child that cannot be resumed is killed.
Result<void> resume(StartedProcess& started);

HANDLE process_handle(const ChildProcess& child);

}  // namespace ovelt::platform::win32

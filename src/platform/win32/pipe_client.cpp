#include "platform/pipe_client.h"

#include <windows.h>

#include <algorithm>

#include "platform/os_error.h"
#include "win32/wide.h"

namespace ovelt::platform {

void PipeClientTraits::close(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

Result<size_t> PipeClient::write(std::string_view bytes) {
  // One call offers at most 1 GiB, and the count returned may be smaller than the input; the
  // caller sends the rest.
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(handle_.get()), bytes.data(), chunk, &written, nullptr)) {
    return fail(last_os_error());
  }
  return static_cast<size_t>(written);
}

Result<PipeClient> open_pipe_client(std::string_view path) {
  // No waiting here: when all server instances are busy, this fails at once.
  HANDLE pipe = CreateFileW(win32::wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return fail(last_os_error());
  return PipeClient(reinterpret_cast<intptr_t>(pipe));
}

bool is_pipe_busy(const Error& error) { return error.code == ERROR_PIPE_BUSY; }

Result<void> wait_named_pipe(std::string_view path, std::chrono::milliseconds timeout) {
  const DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 1, 0xFFFFFFFE));
  if (!WaitNamedPipeW(win32::wide(path).c_str(), ms)) return fail(last_os_error());
  return {};
}

}  // namespace ovelt::platform

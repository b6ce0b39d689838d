// The client end of a named pipe, opened as an existing file for reading and writing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/error.h"
#include "platform/unique_handle.h"

namespace ovelt::platform {

struct PipeClientTraits {
  using value_type = intptr_t;
  static constexpr intptr_t invalid() { return -1; }
  // CloseHandle (Windows); the simulated driver receives what was written.
  static void close(intptr_t handle);
};

class PipeClient {
 public:
  explicit PipeClient(intptr_t handle) : handle_(handle) {}
  PipeClient(PipeClient&&) noexcept = default;
  PipeClient& operator=(PipeClient&&) = delete;

  // One write; how many bytes were taken (possibly fewer than given).
  Result<size_t> write(std::string_view bytes);

 private:
  UniqueHandle<PipeClientTraits> handle_;
};

// CreateFileW(path, GENERIC_READ | GENERIC_WRITE, no sharing, NULL, OPEN_EXISTING, 0, NULL).
Result<PipeClient> open_pipe_client(std::string_view path);

// Whether an open failed because every instance of the pipe was busy (ERROR_PIPE_BUSY).
bool is_pipe_busy(const Error& error);

// WaitNamedPipeW(path, timeout): succeeds when an instance of the pipe became free in time.
Result<void> wait_named_pipe(std::string_view path, std::chrono::milliseconds timeout);

}  // namespace ovelt::platform

// The client end of a named pipe, opened as an existing file for reading and writing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error.h"

namespace ovelt::platform {

class PipeClient {
 public:
  explicit PipeClient(intptr_t handle) : handle_(handle) {}
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;
  PipeClient(PipeClient&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  PipeClient& operator=(PipeClient&&) = delete;
  ~PipeClient();

  // One write; how many bytes were taken (possibly fewer than given).
  Result<size_t> write(std::string_view bytes);

 private:
  intptr_t handle_;
};

// CreateFileW(path, GENERIC_READ | GENERIC_WRITE, no sharing, NULL, OPEN_EXISTING, 0, NULL).
Result<PipeClient> open_pipe_client(std::string_view path);

}  // namespace ovelt::platform

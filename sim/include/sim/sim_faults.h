// Failures and hooks of single platform calls in the simulated build, for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/process.h"

namespace ovelt::sim {

// Calls that can be made to fail.
inline constexpr std::string_view START_PROCESS_CALL = "start_process";
inline constexpr std::string_view SOCKET_DUPLICATE_CALL = "TcpSocket::duplicate";
inline constexpr std::string_view THREAD_START_CALL = "start_detached_thread";

// The next `count` calls of the named call in this process fail with the errno value (as the
// system would report it); count 0 removes the fault.
void fail_calls(std::string_view call, uint32_t error_code, uint32_t count = 1);

// Runs at the start of every start_process of this process, on the calling thread, before the
// child exists; an empty hook removes it.
void on_process_start(std::function<void(const platform::ProcessCommand&)> hook);

}  // namespace ovelt::sim

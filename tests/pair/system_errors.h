// The system's codes for a reset connection and a time-out, in this build.
#pragma once

#include <cstdint>

#ifndef _WIN32
#include <cerrno>
#endif

namespace ovelt::testing {
#ifdef _WIN32
inline constexpr uint32_t CONNECTION_RESET_CODE = 10054;  // WSAECONNRESET
inline constexpr uint32_t TIMED_OUT_CODE = 10060;         // WSAETIMEDOUT
#else
inline constexpr uint32_t CONNECTION_RESET_CODE = ECONNRESET;
inline constexpr uint32_t TIMED_OUT_CODE = ETIMEDOUT;
#endif
}  // namespace ovelt::testing

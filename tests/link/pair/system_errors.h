// The system's codes for a reset connection, a time-out and an interrupted call, in this build.
#pragma once

#include <cstdint>

#ifndef _WIN32
#include <cerrno>
#endif

namespace ovelt::testkit {
#ifdef _WIN32
inline constexpr uint32_t CONNECTION_RESET_CODE = 10054;  // WSAECONNRESET
inline constexpr uint32_t TIMED_OUT_CODE = 10060;         // WSAETIMEDOUT
inline constexpr uint32_t INTERRUPTED_CODE = 10004;       // WSAEINTR
#else
inline constexpr uint32_t CONNECTION_RESET_CODE = ECONNRESET;
inline constexpr uint32_t TIMED_OUT_CODE = ETIMEDOUT;
inline constexpr uint32_t INTERRUPTED_CODE = EINTR;
#endif
}  // namespace ovelt::testkit

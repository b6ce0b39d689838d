// The system random source.
#pragma once

#include <cstdint>
#include <span>

namespace ovelt::platform {

// Fills the bytes from the system random source (ProcessPrng; BCryptGenRandom on systems
// without it; getrandom in the simulated build). Bytes scripted by a test come first.
void fill_random(std::span<uint8_t> bytes);

// For tests: the next draws take these bytes, in order, before the system source is used again,
// so that a handshake's bytes can be reproduced.
void script_random_bytes(std::span<const uint8_t> bytes);
void clear_random_script();

// The backend's own source, without the script.
void system_random(std::span<uint8_t> bytes);

}  // namespace ovelt::platform

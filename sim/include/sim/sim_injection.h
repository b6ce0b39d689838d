// Control of the simulated input injection, for tests and benchmarks. Only the Linux build has
// it. The calls of this process are kept in memory, in call order, with the time of the
// platform clock at which each was made.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/input_injection.h"

namespace ovelt::sim {

struct SimTouchInitialization {
  platform::Instant time;
  uint32_t max_count = 0;
  uint32_t feedback_mode = 0;
  bool ok = false;
};

struct SimTouchInjection {
  platform::Instant time;
  std::vector<platform::PointerTouchInfo> contacts;
  bool ok = false;
};

struct SimSendInput {
  platform::Instant time;
  std::vector<platform::Input> inputs;
  int32_t input_size = 0;
  uint32_t sent = 0;  // what the call returned
};

std::vector<SimTouchInitialization> touch_initializations();
std::vector<SimTouchInjection> touch_injections();
std::vector<SimSendInput> send_inputs();
void clear_input_calls();

// Waits (in real time, at most the time-out) until this many injections, or SendInput calls,
// have been made since the last clear; whether they were.
bool wait_for_touch_injections(size_t count, std::chrono::milliseconds timeout);
bool wait_for_send_inputs(size_t count, std::chrono::milliseconds timeout);

// Failures: InitializeTouchInjection / InjectTouchInput fail with that last error while set
// (ERROR_PROC_NOT_FOUND, 127, is what a system without touch injection gives); SendInput takes
// at most that many events per call. Nothing restores the normal behaviour.
void set_touch_initialization_failure(std::optional<uint32_t> last_error);
void set_touch_injection_failure(std::optional<uint32_t> last_error);
void set_send_input_limit(std::optional<uint32_t> accepted);

// For benchmarks: keep no record of the calls (on by default), and have every injection
// reported, on the injecting thread, to the listener instead.
void record_input_calls(bool enabled);
using TouchInjectionListener =
    std::function<void(std::span<const platform::PointerTouchInfo> contacts, platform::Instant)>;
void set_touch_injection_listener(TouchInjectionListener listener);

}  // namespace ovelt::sim

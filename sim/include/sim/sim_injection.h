// Control of the simulated input injection, for tests and benchmarks. Only the Linux build has
// it. The latest calls of this process are kept in memory, in call order, with the time of the
// platform clock at which each was made; older ones are only counted, so that the record stays
// small however long the program injects.
//
// InjectTouchInput refuses what Windows documents it refuses, so that a test shows the program
// never asks it: a call without contacts or with more than 256, a pointer id twice in one call,
// a call that leaves out a contact still down, a down of a contact already down, an update or
// up of a contact not down, and an up away from that contact's previous position fail with
// ERROR_INVALID_PARAMETER. While the virtual clock is on, a call more than 100 ms of virtual
// time after the previous accepted one, with contacts down, fails with ERROR_TIMEOUT (the real
// clock never counts, so a loaded machine cannot fail a test). Every refusal cancels all the
// contacts that are down, as Windows does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/geometry.h"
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
  uint32_t error = 0;  // the last error of a refused call
};

struct SimSendInput {
  platform::Instant time;
  std::vector<platform::Input> inputs;
  int32_t input_size = 0;
  uint32_t sent = 0;  // what the call returned
};

// How many of the latest calls of each kind are kept.
inline constexpr size_t KEPT_INPUT_CALLS = 1024;

// The kept calls, oldest first, and how many calls were made since the last clear.
std::vector<SimTouchInitialization> touch_initializations();
std::vector<SimTouchInjection> touch_injections();
std::vector<SimSendInput> send_inputs();
size_t touch_injection_count();
size_t send_input_count();
// Forgets the calls, the contacts down and the time of the last touch frame.
void clear_input_calls();

// The contacts down on the simulated desktop, by pointer id, at their last injected position.
std::map<uint32_t, platform::Point> touch_contacts_down();

// The last errors InjectTouchInput gives.
inline constexpr uint32_t WIN_ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t WIN_ERROR_TIMEOUT = 1460;
// Longest time between touch frames while a contact is down.
inline constexpr std::chrono::milliseconds TOUCH_FRAME_EXPIRY{100};

// Waits (in real time, at most the time-out) until this many injections, or SendInput calls,
// have been made since the last clear; whether they were.
bool wait_for_touch_injections(size_t count, std::chrono::milliseconds timeout);
bool wait_for_send_inputs(size_t count, std::chrono::milliseconds timeout);

// Failures: InitializeTouchInjection / InjectTouchInput fail with that last error while set
// (ERROR_PROC_NOT_FOUND, 127, is what a system without touch injection gives; a failed
// injection cancels the contacts down like any refusal); SendInput takes at most that many
// events per call. Nothing restores the normal behaviour.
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

/*
 * Holds scripted failures for named calls and one hook to run before a process starts. fail_calls
 * arms a name with an error code and a count; hooks::take_fault maps its enum value to that name
 * and uses up one failure. Both parts sit in one state behind a mutex, so they can be armed on one
 * thread and used on another.
 */
#include <map>
#include <mutex>
#include <string>

#include "posix/hooks.h"
#include "sim/sim_faults.h"

namespace ovelt::sim {
namespace {

struct Fault {
  uint32_t error_code = 0;
  // Failures left. It is at least 1 for an entry in the map, as the entry is erased when it would
  // reach 0.
  uint32_t count = 0;
};

struct Faults {
  std::mutex lock;
  std::map<std::string, Fault, std::less<>> calls;
  std::function<void(const platform::ProcessCommand&)> process_start_hook;
};

Faults& faults() {
  // Never destroyed: the program's detached threads may still use it while the process ends.
  static Faults& state = *new Faults;
  return state;
}

}  // namespace

namespace detail {
std::optional<uint32_t> take_fault(std::string_view call);
void run_process_start_hook(const platform::ProcessCommand& command);
}  // namespace detail

// Replaces what was armed for the call instead of adding to it: 3 and then 2 leaves 2 failures.
void fail_calls(std::string_view call, uint32_t error_code, uint32_t count) {
  auto& state = faults();
  std::lock_guard guard(state.lock);
  if (count == 0) {
    state.calls.erase(std::string(call));
  } else {
    state.calls[std::string(call)] = Fault{error_code, count};
  }
}

void on_process_start(std::function<void(const platform::ProcessCommand&)> hook) {
  auto& state = faults();
  std::lock_guard guard(state.lock);
  state.process_start_hook = std::move(hook);
}

namespace detail {

std::optional<uint32_t> take_fault(std::string_view call) {
  auto& state = faults();
  std::lock_guard guard(state.lock);
  const auto found = state.calls.find(call);
  if (found == state.calls.end()) return std::nullopt;
  const uint32_t code = found->second.error_code;
  // With a count of 2, the second call erases the entry and the third finds none. The code is
  // copied beforehand because erasing destroys the entry.
  if (--found->second.count == 0) state.calls.erase(found);
  return code;
}

void run_process_start_hook(const platform::ProcessCommand& command) {
  std::function<void(const platform::ProcessCommand&)> hook;
  {
    auto& state = faults();
    std::lock_guard guard(state.lock);
    // Copied so that it runs after the lock is released: a hook that calls fail_calls or
    // on_process_start would otherwise lock a mutex its own thread holds.
    hook = state.process_start_hook;
  }
  if (hook) hook(command);
}

}  // namespace detail
}  // namespace ovelt::sim

namespace ovelt::platform::hooks {

std::optional<uint32_t> take_fault(FaultableCall call) {
  switch (call) {
    case FaultableCall::StartProcess: return sim::detail::take_fault(sim::START_PROCESS_CALL);
    case FaultableCall::SocketDuplicate: return sim::detail::take_fault(sim::SOCKET_DUPLICATE_CALL);
    case FaultableCall::ThreadStart: return sim::detail::take_fault(sim::THREAD_START_CALL);
  }
  return std::nullopt;
}

void before_process_start(const ProcessCommand& command) {
  sim::detail::run_process_start_hook(command);
}

}  // namespace ovelt::platform::hooks

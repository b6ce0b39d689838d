// The simulated input injection (sim_injection.h): calls are recorded, failures scripted.
#include "platform/input_injection.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "call_record.h"
#include "platform/os_error.h"
#include "sim/sim_injection.h"

namespace ovelt::sim {
namespace {

struct InputState {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<SimTouchInitialization> initializations;
  std::vector<SimTouchInjection> injections;
  std::vector<SimSendInput> send_inputs;
  std::optional<uint32_t> initialization_failure;
  std::optional<uint32_t> injection_failure;
  std::optional<uint32_t> send_limit;
  bool recording = true;
  // Shared, so that a call takes it without copying the function.
  std::shared_ptr<const TouchInjectionListener> listener;
};

InputState& state() {
  // Never destroyed: the program's detached threads may still use it while the process ends.
  static InputState& s = *new InputState;
  return s;
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void record_injection(std::span<const platform::PointerTouchInfo> contacts, bool ok) {
  std::string line = std::string("touch ") + (ok ? "1" : "0");
  for (const auto& contact : contacts) {
    const auto& info = contact.pointer_info;
    line += " " + std::to_string(info.pointer_id) + ":" + hex(info.pointer_flags) + ":" +
            std::to_string(info.pixel_location.x) + "," + std::to_string(info.pixel_location.y);
  }
  detail::record_call(line);
}

void record_send_input(std::span<const platform::Input> inputs, uint32_t sent) {
  std::string line = "keys " + std::to_string(sent) + "/" + std::to_string(inputs.size());
  for (const auto& input : inputs) {
    line += " " + hex(input.ki.vk) + ":" + hex(input.ki.scan) + ":" + hex(input.ki.flags);
  }
  detail::record_call(line);
}

template <class Pred>
bool wait_until(std::chrono::milliseconds timeout, Pred&& done) {
  auto& s = state();
  std::unique_lock guard(s.lock);
  return s.changed.wait_for(guard, timeout, done);
}

}  // namespace

std::vector<SimTouchInitialization> touch_initializations() {
  std::lock_guard guard(state().lock);
  return state().initializations;
}

std::vector<SimTouchInjection> touch_injections() {
  std::lock_guard guard(state().lock);
  return state().injections;
}

std::vector<SimSendInput> send_inputs() {
  std::lock_guard guard(state().lock);
  return state().send_inputs;
}

void clear_input_calls() {
  std::lock_guard guard(state().lock);
  state().initializations.clear();
  state().injections.clear();
  state().send_inputs.clear();
}

bool wait_for_touch_injections(size_t count, std::chrono::milliseconds timeout) {
  return wait_until(timeout, [&] { return state().injections.size() >= count; });
}

bool wait_for_send_inputs(size_t count, std::chrono::milliseconds timeout) {
  return wait_until(timeout, [&] { return state().send_inputs.size() >= count; });
}

void set_touch_initialization_failure(std::optional<uint32_t> last_error) {
  std::lock_guard guard(state().lock);
  state().initialization_failure = last_error;
}

void set_touch_injection_failure(std::optional<uint32_t> last_error) {
  std::lock_guard guard(state().lock);
  state().injection_failure = last_error;
}

void set_send_input_limit(std::optional<uint32_t> accepted) {
  std::lock_guard guard(state().lock);
  state().send_limit = accepted;
}

void record_input_calls(bool enabled) {
  std::lock_guard guard(state().lock);
  state().recording = enabled;
}

void set_touch_injection_listener(TouchInjectionListener listener) {
  std::lock_guard guard(state().lock);
  state().listener =
      listener ? std::make_shared<const TouchInjectionListener>(std::move(listener)) : nullptr;
}

}  // namespace ovelt::sim

namespace ovelt::platform {

Result<void> initialize_touch_injection(uint32_t max_count, uint32_t feedback_mode) {
  auto& s = sim::state();
  std::lock_guard guard(s.lock);
  const std::optional<uint32_t> failure = s.initialization_failure;
  sim::detail::record_call("touch-init " + std::to_string(max_count) + " " +
                           std::to_string(feedback_mode) + " " + (failure ? "0" : "1"));
  if (s.recording) {
    s.initializations.push_back(
        sim::SimTouchInitialization{monotonic_now(), max_count, feedback_mode, !failure});
    s.changed.notify_all();
  }
  if (failure) return fail(win32_error(*failure));
  return {};
}

Result<void> inject_touch_input(std::span<const PointerTouchInfo> contacts) {
  constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
  const Instant now = monotonic_now();
  auto& s = sim::state();
  std::unique_lock guard(s.lock);
  std::optional<uint32_t> failure;
  if (s.injection_failure) {
    failure = *s.injection_failure;
  } else if (contacts.empty() || contacts.size() > 256) {
    failure = ERROR_INVALID_PARAMETER;
  }
  sim::record_injection(contacts, !failure);
  if (s.recording) {
    s.injections.push_back(sim::SimTouchInjection{
        now, std::vector<PointerTouchInfo>(contacts.begin(), contacts.end()), !failure});
    s.changed.notify_all();
  }
  if (s.listener) {
    const auto listener = s.listener;
    guard.unlock();
    (*listener)(contacts, now);
  }
  if (failure) return fail(win32_error(*failure));
  return {};
}

uint32_t send_input(std::span<const Input> inputs, int32_t input_size) {
  auto& s = sim::state();
  std::lock_guard guard(s.lock);
  uint32_t sent = input_size == INPUT_SIZE ? static_cast<uint32_t>(inputs.size()) : 0;
  if (s.send_limit) sent = std::min(sent, *s.send_limit);
  sim::record_send_input(inputs, sent);
  if (s.recording) {
    s.send_inputs.push_back(sim::SimSendInput{
        monotonic_now(), std::vector<Input>(inputs.begin(), inputs.end()), input_size, sent});
    s.changed.notify_all();
  }
  return sent;
}

}  // namespace ovelt::platform

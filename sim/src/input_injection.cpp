// The simulated input injection (sim_injection.h): calls are checked as Windows checks them,
// the latest ones recorded, failures scripted.
#include "platform/input_injection.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "call_record.h"
#include "platform/os_error.h"
#include "sim/sim.h"
#include "sim/sim_injection.h"

namespace ovelt::sim {
namespace {

// The latest calls of one kind and how many there were.
template <class Call>
struct CallRing {
  std::deque<Call> kept;
  size_t total = 0;

  void push(Call call) {
    // At the limit the oldest call makes room while total goes on counting, so total can exceed
    // what copy returns.
    if (kept.size() == KEPT_INPUT_CALLS) kept.pop_front();
    kept.push_back(std::move(call));
    ++total;
  }
  void clear() {
    kept.clear();
    total = 0;
  }
  std::vector<Call> copy() const { return std::vector<Call>(kept.begin(), kept.end()); }
};

// Everything here is read and written under lock. changed is notified when a call is recorded,
// which is what wait_until sleeps on.
struct InputState {
  std::mutex lock;
  std::condition_variable changed;
  CallRing<SimTouchInitialization> initializations;
  CallRing<SimTouchInjection> injections;
  CallRing<SimSendInput> send_inputs;
  // What the desktop holds of the injected touches: the contacts down at their last
  // positions, and the virtual time of the last accepted frame.
  std::map<uint32_t, platform::Point> contacts_down;
  // Compared with virtual_clock_offset in check_touch_frame to tell whether the held contacts have
  // expired.
  std::chrono::nanoseconds last_frame_offset{0};
  // A failure set here applies to each call of its kind until it is set back to nullopt; it is not
  // used up.
  std::optional<uint32_t> initialization_failure;
  std::optional<uint32_t> injection_failure;
  // The most events one send_input accepts: 0 refuses them all, and nullopt sets no limit.
  std::optional<uint32_t> send_limit;
  // When off, the rings stand still and waiters are not woken, but checks, held contacts, the
  // listener and the record_call lines go on as before.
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

// Writes one line per frame. A refused frame with contact 7, flags 0x2 and position 100,200 gives
// "touch 0 7:2:100,200".
void record_injection(std::span<const platform::PointerTouchInfo> contacts, bool ok) {
  std::string line = std::string("touch ") + (ok ? "1" : "0");
  for (const auto& contact : contacts) {
    const auto& info = contact.pointer_info;
    line += " " + std::to_string(info.pointer_id) + ":" + hex(info.pointer_flags) + ":" +
            std::to_string(info.pixel_location.x) + "," + std::to_string(info.pixel_location.y);
  }
  detail::record_call(line);
}

// Lists the refused events as well: "keys 2/3" is followed by three groups of key, scan code and
// flags in hex, of which the first two were accepted.
void record_send_input(std::span<const platform::Input> inputs, uint32_t sent) {
  std::string line = "keys " + std::to_string(sent) + "/" + std::to_string(inputs.size());
  for (const auto& input : inputs) {
    line += " " + hex(input.ki.vk) + ":" + hex(input.ki.scan) + ":" + hex(input.ki.flags);
  }
  detail::record_call(line);
}

// True when at least one bit of flag is set, so a mask of two flags asks for either.
bool has(uint32_t flags, uint32_t flag) { return (flags & flag) != 0; }

// Whether the contacts, as one frame, follow the rules of the InjectTouchInput reference over
// the contacts down: each pointer once, every contact down named, a down only of a contact
// not down, an update or up only of one down, and an up where that contact last was.
bool follows_the_touch_rules(std::span<const platform::PointerTouchInfo> contacts,
                             const std::map<uint32_t, platform::Point>& down) {
  // Windows takes at most 256 touch contacts in a frame.
  if (contacts.empty() || contacts.size() > 256) return false;
  std::set<uint32_t> named;
  for (const auto& contact : contacts) {
    const auto& info = contact.pointer_info;
    if (!named.insert(info.pointer_id).second) return false;
    const auto held = down.find(info.pointer_id);
    // Down is tested first, so a contact flagged both down and update is judged as a down. One
    // with none of the three flags passes and still counts as named.
    if (has(info.pointer_flags, platform::WIN_POINTER_FLAG_DOWN)) {
      if (held != down.end()) return false;
    } else if (has(info.pointer_flags,
                   platform::WIN_POINTER_FLAG_UPDATE | platform::WIN_POINTER_FLAG_UP)) {
      if (held == down.end()) return false;
      // A contact last at 10,10 cannot go up at 12,10; a frame has to update it to 12,10 first.
      if (has(info.pointer_flags, platform::WIN_POINTER_FLAG_UP) &&
          !(held->second == info.pixel_location)) {
        return false;
      }
    }
  }
  // With contacts 1 and 2 down, a frame that names only 1 is refused.
  for (const auto& [id, at] : down) {
    if (!named.contains(id)) return false;
  }
  return true;
}

// The error Windows would give the frame now, if any; the contacts down when it accepts it.
std::optional<uint32_t> check_touch_frame(InputState& s,
                                          std::span<const platform::PointerTouchInfo> contacts) {
  // Comes first, so a scripted error wins over an expired or invalid frame.
  if (s.injection_failure) return s.injection_failure;
  const auto now = virtual_clock_offset();
  // Expiry matters only while contacts are held and the virtual clock is on. A gap of exactly
  // TOUCH_FRAME_EXPIRY is still in time.
  if (!s.contacts_down.empty() && virtual_clock_enabled() &&
      now - s.last_frame_offset > TOUCH_FRAME_EXPIRY) {
    return WIN_ERROR_TIMEOUT;
  }
  if (!follows_the_touch_rules(contacts, s.contacts_down)) return WIN_ERROR_INVALID_PARAMETER;
  // Reached only when the whole frame has passed, so a refused one does not leave some contacts
  // changed and others not.
  for (const auto& contact : contacts) {
    const auto& info = contact.pointer_info;
    if (has(info.pointer_flags, platform::WIN_POINTER_FLAG_UP)) {
      s.contacts_down.erase(info.pointer_id);
    } else if (has(info.pointer_flags,
                   platform::WIN_POINTER_FLAG_DOWN | platform::WIN_POINTER_FLAG_UPDATE)) {
      s.contacts_down[info.pointer_id] = info.pixel_location;
    }
  }
  s.last_frame_offset = now;
  return std::nullopt;
}

// done runs with the lock held, so it has to read the state directly; calling send_input_count
// there would lock the mutex twice. The result is true at once if done already holds, and false if
// it still does not at the timeout.
template <class Pred>
bool wait_until(std::chrono::milliseconds timeout, Pred&& done) {
  auto& s = state();
  std::unique_lock guard(s.lock);
  return s.changed.wait_for(guard, timeout, done);
}

}  // namespace

std::vector<SimTouchInitialization> touch_initializations() {
  std::lock_guard guard(state().lock);
  return state().initializations.copy();
}

std::vector<SimTouchInjection> touch_injections() {
  std::lock_guard guard(state().lock);
  return state().injections.copy();
}

std::vector<SimSendInput> send_inputs() {
  std::lock_guard guard(state().lock);
  return state().send_inputs.copy();
}

// Counts refused frames too, and goes on past the number that touch_injections can return.
size_t touch_injection_count() {
  std::lock_guard guard(state().lock);
  return state().injections.total;
}

size_t send_input_count() {
  std::lock_guard guard(state().lock);
  return state().send_inputs.total;
}

// Forgets the held contacts as well, so a following update or up is refused until a new down.
// Scripted failures, the send limit, the listener and the recording switch stay as they are.
void clear_input_calls() {
  std::lock_guard guard(state().lock);
  state().initializations.clear();
  state().injections.clear();
  state().send_inputs.clear();
  state().contacts_down.clear();
  state().last_frame_offset = virtual_clock_offset();
}

std::map<uint32_t, platform::Point> touch_contacts_down() {
  std::lock_guard guard(state().lock);
  return state().contacts_down;
}

// count is a total since the last clear_input_calls, not a number of further calls: with 3
// recorded, 4 waits for one more. While recording is off the total does not grow.
bool wait_for_touch_injections(size_t count, std::chrono::milliseconds timeout) {
  return wait_until(timeout, [&] { return state().injections.total >= count; });
}

bool wait_for_send_inputs(size_t count, std::chrono::milliseconds timeout) {
  return wait_until(timeout, [&] { return state().send_inputs.total >= count; });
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
  // An empty function becomes nullptr, so inject_touch_input can test the pointer alone before
  // calling.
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
    s.initializations.push(
        sim::SimTouchInitialization{monotonic_now(), max_count, feedback_mode, !failure});
    s.changed.notify_all();
  }
  if (failure) return fail(win32_error(*failure));
  return {};
}

Result<void> inject_touch_input(std::span<const PointerTouchInfo> contacts) {
  // Taken before the lock, so waiting for it does not shift the time. The record and the listener
  // get this same instant.
  const Instant now = monotonic_now();
  auto& s = sim::state();
  std::unique_lock guard(s.lock);
  const std::optional<uint32_t> failure = sim::check_touch_frame(s, contacts);
  // A refused frame cancels every contact down.
  if (failure) s.contacts_down.clear();
  sim::record_injection(contacts, !failure);
  if (s.recording) {
    s.injections.push(
        sim::SimTouchInjection{now, std::vector<PointerTouchInfo>(contacts.begin(), contacts.end()),
                               !failure, failure.value_or(0)});
    s.changed.notify_all();
  }
  // Refused frames reach the listener too, without word of the refusal.
  if (s.listener) {
    // This copy of the pointer keeps the function alive if another thread replaces the listener
    // during the call. Unlocking first lets the listener use the functions above, which take the
    // same mutex.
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
  // A wrong structure size sends nothing, as SendInput does for a wrong cbSize.
  uint32_t sent = input_size == INPUT_SIZE ? static_cast<uint32_t>(inputs.size()) : 0;
  // With 5 events and a limit of 3, 3 are sent; a limit of 8 changes nothing.
  if (s.send_limit) sent = std::min(sent, *s.send_limit);
  sim::record_send_input(inputs, sent);
  if (s.recording) {
    s.send_inputs.push(sim::SimSendInput{
        monotonic_now(), std::vector<Input>(inputs.begin(), inputs.end()), input_size, sent});
    s.changed.notify_all();
  }
  return sent;
}

}  // namespace ovelt::platform

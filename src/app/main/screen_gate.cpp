/*
 * Orders attaches against the final detach with one mutex and a flag that is never cleared.
 */
#include "main/screen_gate.h"

namespace ovelt::app {

bool ScreenGate::attach(const std::function<void()>& attach) {
  std::lock_guard guard(lock_);
  if (closed_) return false;
  attach();
  return true;
}

void ScreenGate::close_then_detach(const std::function<void()>& detach) {
  {
    std::lock_guard guard(lock_);
    closed_ = true;
  }
  // Runs unlocked: any later attach already sees closed_.
  detach();
}

ScreenGate& screen_gate() {
  static ScreenGate gate;
  return gate;
}

}  // namespace ovelt::app

// The order of attaching the virtual screen and the detach at exit: the connection thread's
// attaches (a new screen, a rotation's re-attach) and exit_program's detach, so that no screen
// is left on the desktop after Quit.
#pragma once

#include <functional>
#include <mutex>

namespace ovelt::app {

class ScreenGate {
 public:
  // Runs the attach unless the gate is closed; false (the attach not run) when it is.
  bool attach(const std::function<void()>& attach);

  // Closes the gate for good, after an attach under way has finished, then runs the detach,
  // which no attach can follow.
  void close_then_detach(const std::function<void()>& detach);

 private:
  std::mutex lock_;
  bool closed_ = false;
};

// The program's gate: the connection thread attaches through it, exit_program closes it.
ScreenGate& screen_gate();

}  // namespace ovelt::app

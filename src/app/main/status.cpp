/*
 * Passes the status between threads by value: publish_status replaces it under the lock and
 * copy_status copies it out, so no reader keeps a reference into the shared state.
 */
#include "main/status.h"

namespace ovelt::app {

std::atomic<bool> PAUSED{false};

void publish_status(SharedState& shared, Status status) {
  if (std::holds_alternative<status::PairCode>(status) ||
      std::holds_alternative<status::PairFailed>(status) ||
      std::holds_alternative<status::Failed>(status)) {
    // Called before the lock is taken, so window code that reads the status meanwhile cannot
    // deadlock.
    if (shared.gui) shared.gui->show_window();
  }
  {
    std::lock_guard guard(shared.status_lock);
    shared.status = std::move(status);
  }
  // Asked for after the store, so the repaint finds the new status.
  if (shared.gui) shared.gui->request_repaint();
}

Status copy_status(SharedState& shared) {
  std::lock_guard guard(shared.status_lock);
  return shared.status;
}

std::optional<std::string> status_log_line(const Status& status) {
  if (const auto* failed = std::get_if<status::Failed>(&status)) {
    return "başarısız: " + failed->message;
  }
  if (const auto* searching = std::get_if<status::Searching>(&status);
      searching && searching->note) {
    return "not: " + *searching->note;
  }
  return std::nullopt;
}

}  // namespace ovelt::app

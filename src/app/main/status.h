// What the window and the connection thread share: the status, the frame count, the
// window's commands and the paused flag.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "util/channel.h"

namespace ovelt::app {

using base::Receiver;
using base::Sender;

// The window as the connection thread reaches it, from any thread: the GUI context's repaint
// request, and showing the window (in the program, `show_existing_window`).
class GuiHandle {
 public:
  virtual ~GuiHandle() = default;
  virtual void request_repaint() = 0;
  // Shows, restores and raises the window.
  virtual void show_window() = 0;
};

namespace status {
struct Searching {
  std::optional<std::string> note;
};
struct PairCode {
  bool wrong_code = false;
  uint32_t attempt = 0;
  std::string model;
};
struct PairFailed {
  std::string reason;
};
struct Connecting {
  std::string model;
};
struct Streaming {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string model;
};
struct Disconnected {};
struct Failed {
  std::string message;
};
}  // namespace status

// What the window shows; the alternatives' order is the status tag.
using Status =
    std::variant<status::Searching, status::PairCode, status::PairFailed, status::Connecting,
                 status::Streaming, status::Disconnected, status::Failed>;

struct SharedState {
  std::shared_ptr<GuiHandle> gui;
  std::mutex status_lock;
  Status status = status::Searching{};
  std::atomic<uint64_t> frames_sent{0};
};

// Shows and raises the window for PairCode, PairFailed and Failed (through `gui`), replaces
// the status under the lock and asks the window to repaint.
void publish_status(SharedState& shared, Status status);

// A deep copy of the current status, taken under the lock.
Status copy_status(SharedState& shared);

// The log line of a status whose text the log must have as shown: a Failed message, a
// Searching note; nothing for the others.
std::optional<std::string> status_log_line(const Status& status);

namespace window_command {
struct Code {
  std::array<char, 6> digits{};
};
struct Cancel {};
struct TryAgain {};
}  // namespace window_command

using WindowCommand =
    std::variant<window_command::Code, window_command::Cancel, window_command::TryAgain>;

using CommandSender = Sender<WindowCommand>;
using CommandReceiver = Receiver<WindowCommand>;

// Set while the user has disconnected.
extern std::atomic<bool> PAUSED;

}  // namespace ovelt::app

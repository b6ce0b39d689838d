#include "commands/tablet_commands.h"

#include <utility>
#include "commands/window_list.h"
#include "display/display_scale.h"
#include "keys/keyboard.h"

#include "log/log.h"

namespace ovelt::input {
namespace {

constexpr std::string_view SCALE_NOT_CHANGED = "ölçek değiştirilemedi";
constexpr std::string_view REPLIES_DROPPED = "tablete giden yanıt kuyruğu dolu, fazlası bırakıldı";

// Under the queue's lock: whether one more reply fits; the first that does not is logged.
bool reply_fits(OutgoingQueue& queue) {
  if (queue.messages.size() < MAX_QUEUED_REPLIES) return true;
  if (!std::exchange(queue.drop_logged, true)) base::log_line(REPLIES_DROPPED);
  return false;
}

}  // namespace

void run_command_worker(std::string device_name, std::shared_ptr<OutgoingQueue> queue, uint8_t code,
                        base::TabletLog* log) {
  switch (code) {
    case COMMAND_SCALE_DOWN:
    case COMMAND_SCALE_UP: {
      const auto percent =
          screen::step_display_scale(device_name, code == COMMAND_SCALE_DOWN ? -1 : +1);
      if (!percent) {
        base::log_tablet_line(log, SCALE_NOT_CHANGED);
        return;
      }
      std::lock_guard lock(queue->lock);
      if (reply_fits(*queue))
        queue->messages.push_back({SCALE_REPLY_MESSAGE, static_cast<uint8_t>(*percent / 5)});
      return;
    }
    case COMMAND_WINDOW_LIST: {
      // Held while the list is built, so the next drain of the queue waits for it.
      std::lock_guard lock(queue->lock);
      if (reply_fits(*queue)) queue->messages.push_back(build_window_list(device_name));
      return;
    }
    default: press_shortcut(code, log); return;
  }
}

}  // namespace ovelt::input

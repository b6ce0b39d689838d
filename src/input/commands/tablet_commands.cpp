#include "commands/tablet_commands.h"

#include "commands/window_list.h"
#include "display/display_scale.h"
#include "keys/keyboard.h"
#include "log/log.h"

namespace ovelt::input {

void run_command_worker(std::string device_name, std::shared_ptr<OutgoingQueue> queue,
                        uint8_t code) {
  switch (code) {
    case COMMAND_SCALE_DOWN:
    case COMMAND_SCALE_UP: {
      const auto percent =
          screen::step_display_scale(device_name, code == COMMAND_SCALE_DOWN ? -1 : +1);
      if (!percent) {
        base::log_line("ölçek değiştirilemedi");
        return;
      }
      std::lock_guard lock(queue->lock);
      queue->messages.push_back({SCALE_REPLY_MESSAGE, static_cast<uint8_t>(*percent / 5)});
      return;
    }
    case COMMAND_WINDOW_LIST: {
      // Held while the list is built, so the next drain of the queue waits for it.
      std::lock_guard lock(queue->lock);
      queue->messages.push_back(build_window_list(device_name));
      return;
    }
    default: press_shortcut(code); return;
  }
}

}  // namespace ovelt::input

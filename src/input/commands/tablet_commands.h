// The tablet's commands: display scale steps, the window list and shortcuts, each on a worker
// thread of its own; answers go into the outgoing queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dispatch/input_thread.h"

namespace ovelt::input {

inline constexpr uint8_t TABLET_COMMAND_MESSAGE = 0xFE;
inline constexpr uint8_t SCALE_REPLY_MESSAGE = 0xFB;

enum : uint8_t {
  COMMAND_WINDOW_LIST = 1,
  COMMAND_SCALE_DOWN = 8,
  COMMAND_SCALE_UP = 9,
};

// Body of a command worker thread for the command code. A reply goes into the queue only while
// it holds fewer than MAX_QUEUED_REPLIES; log lines go through the stream's limiter when one
// is given.
void run_command_worker(std::string device_name, std::shared_ptr<OutgoingQueue> queue, uint8_t code,
                        base::TabletLog* log = nullptr);

}  // namespace ovelt::input

// The tablet's side of one connection on the PC: the values that the stream loop shares with
// the input thread, and the input thread itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "encoder/encoder_process.h"
#include "pair/records.h"
#include "platform/net.h"

namespace ovelt::input {

// The quarter turns the tablet last asked for; written by the input thread, read by the
// stream loop.
using RequestedRotation = std::atomic<uint8_t>;

// The running encoder of the connection, if any. The stream loop stores a new process and
// kills, waits for and closes the old one under the lock; the input thread kills it under
// the lock when the tablet turns.
struct EncoderSlot {
  std::mutex lock;
  std::optional<media::EncoderProcess> process;
};

// Messages waiting to be sent to the tablet, oldest first. Command workers append under the
// lock; the stream loop writes and empties it under the lock before each video frame.
struct OutgoingQueue {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> messages;
};

// What the stream loop moves into the input thread.
struct InputThreadContext {
  link::RecordCipher receive;
  std::shared_ptr<RequestedRotation> rotation;
  std::shared_ptr<EncoderSlot> slot;
  platform::TcpSocket socket;  // the second duplicate of the connected socket
  std::shared_ptr<OutgoingQueue> queue;
  std::string device_name;  // of the virtual screen
};

// Body of the input thread of one connection; returns when the tablet's side has ended.
void run_input_thread(InputThreadContext context);

}  // namespace ovelt::input

// The tablet's side of one connection on the PC: the values that the stream loop shares with
// the input thread, and the input thread itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/display_query.h"
#include "display/rotation.h"
#include "encoder/encoder_process.h"
#include "log/tablet_log.h"
#include "pair/records.h"
#include "pair/socket_io.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "touch/touch_injection.h"
#include "util/channel.h"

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
  // Set with that kill, so that the stream loop tells a turn from the encoder's own end.
  bool killed_for_turn = false;
};

// Messages waiting to be sent to the tablet, oldest first. Command workers append under the
// lock, at most MAX_QUEUED_REPLIES (a reply beyond them is dropped, the first drop logged);
// the stream loop writes and empties it under the lock before each video frame.
struct OutgoingQueue {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> messages;
  bool drop_logged = false;
};

// Replies waiting for the next video frame; a normal tablet has one or two. At the largest
// reply (a window list of 4202 bytes) the queue holds at most about 270 KB.
inline constexpr size_t MAX_QUEUED_REPLIES = 64;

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
// It starts the link reader, which decrypts the tablet's records into a channel, and acts on
// each payload in turn: touches and keys on this thread, commands and window pulls on worker
// threads of their own. Without touch injection nothing the tablet sends is acted on.
void run_input_thread(InputThreadContext context);

// How long after the last touch injection the held contacts are sent again (Windows drops
// contacts after 100 ms without a frame), whatever else the tablet sends meanwhile.
inline constexpr std::chrono::milliseconds HELD_CONTACT_REFRESH{50};
inline constexpr size_t LINK_READ_BUFFER_SIZE = 8192;

// What the link reader queues for the input thread before it waits (and TCP with it slows the
// tablet): far more than a tablet sends while the input thread is busy for a moment.
inline constexpr base::ChannelBound PAYLOAD_CHANNEL_BOUND{.values = 1024, .bytes = 1 << 20};

using PayloadSender = base::Sender<std::vector<uint8_t>>;
using PayloadReceiver = base::Receiver<std::vector<uint8_t>>;

// Body of the link reader thread: every record's payload into the channel, until the stream
// ends, a record fails (logged) or the input thread has gone. Closes the socket, then the
// sending end.
void run_link_reader(PayloadSender sender, link::SocketReader reader, link::RecordCipher receive);

// How the input thread hands work to workers. detached_workers() runs each message on one of a
// few detached threads of the stream (a WorkerPool), logging through the stream's limiter;
// tests and fuzz targets may run the work inline or drop it.
struct WorkerStarts {
  std::function<void(std::string device_name, std::shared_ptr<OutgoingQueue> queue, uint8_t code)>
      command;
  std::function<void(std::string device_name, uint64_t handle)> window_pull;
};
WorkerStarts detached_workers(std::shared_ptr<base::TabletLog> log = nullptr);

// What the input thread alone owns while it handles touches.
struct TouchState {
  ContactTable contacts{};
  screen::QuarterTurns quarter_turns = 0;
  screen::DisplayRect rect;
  bool injection_failed = false;  // set at the first failed injection; the only one logged
  std::optional<platform::Instant> last_injection;  // of any call, on the platform clock
};

// The input thread's side of one connection.
struct InputSession {
  std::string device_name;
  std::shared_ptr<RequestedRotation> rotation;
  std::shared_ptr<EncoderSlot> slot;
  std::shared_ptr<OutgoingQueue> queue;
  WorkerStarts workers;
  TouchState touch;
  std::shared_ptr<base::TabletLog> log;  // the stream's tablet-driven lines; none: unlimited
};

// No contact down, quarter turn 0, the virtual screen's rectangle, no failure yet.
void begin_touch_handling(InputSession& session);

enum class Dispatched { Continue, EndTouch };

// Acts on one payload of the tablet. EndTouch after a payload that ends touch handling (an
// empty one, a bad orientation message, a bad touch frame; logged here).
Dispatched dispatch_payload(InputSession& session, std::span<const uint8_t> payload);

// Injects the contacts (one call); the first failure of the session is logged, later ones are
// dropped. A refused call has cancelled every contact, so the table is emptied: the next frame
// starts its contacts with downs. Whether the call was taken.
bool inject_logged(InputSession& session, const ContactList& contacts);

// Held contacts sent again at their stored positions.
void refresh_held_contacts(InputSession& session);

// When the held contacts are due to be sent again (HELD_CONTACT_REFRESH after the last
// injection); nothing while no contact is down.
std::optional<platform::Instant> held_contact_refresh_due(const TouchState& touch);

// The tablet turned: the contacts are cancelled, the rotation requested and the encoder
// killed, also for the orientation already in effect.
void change_orientation(InputSession& session, screen::QuarterTurns quarter_turns);

// Cancels every contact (a failure is dropped unlogged); nothing is acted on afterwards.
void end_touch_handling(InputSession& session);

}  // namespace ovelt::input

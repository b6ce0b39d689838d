// The video path of one connection: the encoder process on the virtual screen, its frames sent
// to the tablet as records, the tablet's side started beside it, and the encoder started again
// after each rotation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dispatch/input_thread.h"
#include "display/virtual_screen.h"
#include "encoder/encoder.h"
#include "flv/flv_reader.h"
#include "main/status.h"
#include "pair/secure_link.h"
#include "platform/error.h"
#include "platform/net.h"
#include "platform/process.h"

namespace ovelt::app {

// The first byte of the idle message (PC to tablet).
inline constexpr uint8_t IDLE_MESSAGE_KIND = 0xFF;
// No input for this long makes the user idle.
inline constexpr uint32_t IDLE_AFTER_MS = 600000;
// An encoder that gives no frame for this long is killed, and its run ends as when its output
// ends. A hardware encoder's first frame (its session, the capture's set-up, a cold driver)
// comes within a few seconds; this leaves room for the slowest.
inline constexpr std::chrono::seconds FRAME_WAIT_LIMIT{20};
// While PAUSED is set, a wait for a frame that lasts this long is ended by killing the encoder;
// a stream whose frames flow ends at its next frame instead.
inline constexpr std::chrono::milliseconds PAUSED_FRAME_WAIT{100};
// How often the wait for a frame is looked at.
inline constexpr std::chrono::milliseconds FRAME_WATCH_INTERVAL{50};

namespace stream_outcome {
// The stream ended: the encoder's output ended (no error), or an error of the FLV reader or
// of a send ended it.
struct Ended {
  std::optional<Error> error;
  // PAUSED ended it: the user's doing, which tells nothing about the encoder.
  bool ended_by_user = false;
};
// The encoder process could not be started.
struct EncoderNotStarted {
  Error error;
};
}  // namespace stream_outcome

using StreamOutcome = std::variant<stream_outcome::Ended, stream_outcome::EncoderNotStarted>;

// What one connection streams with. Width, height and fps sit side by side with one type, so
// every construction names its fields (designated initialisers).
struct StreamSettings {
  screen::VirtualScreen screen;
  uint32_t width = 0;  // the size the virtual screen was added with
  uint32_t height = 0;
  uint32_t fps = 0;  // the tablet's frame rate
  media::Encoder encoder = media::Encoder::Mf;
  std::string bitrate;
  std::string encoder_path;
};

// Starts the tablet's side of the connection with its context; the error when no thread could
// be made (the context is then dropped, closing its socket).
using InputStarter = std::function<Result<void>(input::InputThreadContext)>;

// The input thread of the program: run_input_thread on a new detached thread.
Result<void> start_input_thread(input::InputThreadContext context);

// Streams until the encoder's output ends (by itself, or killed after FRAME_WAIT_LIMIT without
// a frame), a send fails, or PAUSED is set with no rotation pending; a rotation or a turn of
// the tablet starts the encoder again instead. Records go to the connected socket with the link's
// sending cipher; the input side gets the receiving cipher and a second duplicate of the socket.
// When it returns, no encoder of this connection runs, the first duplicate is shut down and closed,
// and the socket itself is still open.
StreamOutcome run_stream(platform::TcpSocket& socket, link::SecureLink link,
                         const StreamSettings& settings,
                         const std::optional<platform::JobObject>& encoder_job, SharedState& shared,
                         const InputStarter& start_input = start_input_thread);

// One encoder process of a stream: its FLV output, whether the tablet was last told that the
// user is idle, and frames_sent when it started.
struct EncoderRun {
  EncoderRun(std::unique_ptr<platform::ByteStream> output, uint64_t frames_sent)
      : reader(std::move(output)), start_frames(frames_sent) {}

  media::FlvReader reader;
  bool idle_state = false;
  uint64_t start_frames = 0;
};

// The idle message: 0xFF, then 1 for an idle user, else 0.
std::vector<uint8_t> idle_message(bool idle);

// Whether the system saw no input for at least 600000 ms; false when it cannot tell.
bool user_is_idle();

// The end reason of a stream in its log line.
std::string end_reason_text(const std::optional<Error>& error);

}  // namespace ovelt::app

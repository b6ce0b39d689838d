// The connection thread: one per run, taking one connection after another from discovery
// through pairing or the link handshake to the virtual screen and the stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "display/virtual_screen.h"
#include "main/command_line.h"
#include "main/status.h"
#include "main/stream.h"
#include "pair/crypto.h"
#include "platform/clock.h"
#include "platform/error.h"

namespace ovelt::app {

// The read time-out of each discovery pass.
inline constexpr std::chrono::milliseconds DISCOVERY_READ_TIMEOUT{800};
// How long a pairing may take from just before its TCP connection until the code is typed.
inline constexpr std::chrono::seconds PAIRING_TIME{115};
// The pause after a failed connection attempt, a discovery error or a stream's end.
inline constexpr std::chrono::seconds RETRY_PAUSE{1};
// How long an address that refused the link or failed its proof is left out of the choice
// (a Disconnect forgets every such address at once).
inline constexpr std::chrono::seconds SKIP_TIME{30};
// How often PAUSED is read again while the user has disconnected.
inline constexpr std::chrono::milliseconds PAUSE_POLL{200};
// A stream that ends within this many whole seconds of Streaming ends quickly.
inline constexpr int64_t QUICK_END_SECONDS = 4;
// The quick ends in a row that give up the run.
inline constexpr uint32_t QUICK_ENDS_TO_FAIL = 3;

// The body of the connection thread: runs the connection loop with what it was handed.
void connection_thread_entry(CommandReceiver commands, Config config,
                             std::shared_ptr<SharedState> shared);

// What a connection does to the desktop: the program attaches and detaches the virtual
// screen. A test that runs where no virtual display driver exists gives its own.
struct ScreenFunctions {
  std::function<Result<screen::VirtualScreen>(uint32_t width, uint32_t height)> add =
      screen::add_virtual_screen;
  std::function<void()> remove = screen::remove_virtual_screen;
};

namespace after_stream {
// A hardware encoder sent no frame: Mf for the rest of the run; the stream is not counted.
struct SwitchToMf {
  friend bool operator==(const SwitchToMf&, const SwitchToMf&) = default;
};
// The quick ends in a row, this stream's included; 0 after a stream that did not end quickly.
struct Counted {
  uint32_t quick_end_count = 0;
  friend bool operator==(const Counted&, const Counted&) = default;
};
// The third quick end in a row: the run fails.
struct GiveUp {
  friend bool operator==(const GiveUp&, const GiveUp&) = default;
};
}  // namespace after_stream

using AfterStream =
    std::variant<after_stream::SwitchToMf, after_stream::Counted, after_stream::GiveUp>;

// Who ended a stream whose encoder started.
enum class StreamEnder : uint8_t {
  Itself,  // the encoder's output ended or broke, or a send failed
  User,    // Disconnect (PAUSED) or Quit: it tells nothing about the encoder
};

// What follows a stream whose encoder started, from its encoder, the frames it sent, the whole
// seconds from Streaming to its end, the quick ends in a row before it and who ended it. Only a
// stream that ended by itself may switch to Mf or count as a quick end; one the user ended
// keeps the count, or starts it again when it streamed past the quick end.
AfterStream decide_after_stream(media::Encoder encoder, uint64_t frames_sent, int64_t seconds,
                                uint32_t quick_end_count, StreamEnder ender);

// Set-up, then one connection cycle after another. Returns only after publishing Failed.
void run_connection_loop(Config config, std::shared_ptr<SharedState> shared,
                         CommandReceiver commands, const ScreenFunctions& screen = {});

// What ask_pair_code works on for one pairing attempt.
struct PairPromptContext {
  uint32_t& attempt;  // grows over the whole run
  SharedState& shared;
  std::string model;
  CommandReceiver& commands;
  platform::Instant deadline;
};

// Publishes PairCode with the next attempt number and waits until the deadline for the
// window's answer: the digits of a Code, nothing for Cancel, a time-out or a closed channel.
// TryAgain is ignored.
std::optional<link::PairCode> ask_pair_code(PairPromptContext& context, bool wrong_code);

// "ffmpeg.exe" in the program's folder when that path exists (a folder counts), else the bare
// name "ffmpeg" for the system's program search.
std::string encoder_path_beside(const std::optional<std::string>& program_path);

}  // namespace ovelt::app

#include "main/stream.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "display/rotation.h"
#include "encoder/encoder_process.h"
#include "log/log.h"
#include "main/screen_gate.h"
#include "pair/records.h"
#include "platform/input_time.h"
#include "platform/thread.h"
#include "texts/texts.h"

namespace ovelt::app {

using base::fill;
using base::log_line;

namespace {

constexpr std::string_view NO_INPUT_SIDE_DUPLICATE =
    "soket çoğaltılamadı, tabletten girdi alınmayacak: {}";
constexpr std::string_view NO_INPUT_SIDE_THREAD =
    "girdi iş parçacığı başlatılamadı, tabletten girdi alınmayacak: {}";

constexpr std::string_view NO_FRAME = "ffmpeg {} sn kare vermedi";
constexpr std::string_view NO_WATCH = "kare bekçisi başlatılamadı: {}";

// Why a run ended.
enum class RunEnd : uint8_t {
  EncoderEnded,  // its output ended or broke: by itself, or killed for a turn or by the watch
  Paused,
  SendFailed,  // a record may be out in part: the connection cannot go on
};

struct RunEnded {
  RunEnd end = RunEnd::EncoderEnded;
  std::optional<Error> error = std::nullopt;
  bool killed_for_turn = false;  // the input side killed the encoder for an orientation message
};

using RunOutcome = std::variant<RunEnded, stream_outcome::EncoderNotStarted>;

// Why the watch killed the encoder.
enum class WatchKill : uint8_t { NoFrame, Paused };

// Kills the run's encoder through the slot when the frame loop waits too long for a frame: for
// FRAME_WAIT_LIMIT, or for PAUSED_FRAME_WAIT while PAUSED is set. The output then ends and the
// run ends as when the encoder stops by itself. Its own thread, joined when the run ends.
class FrameWatch {
 public:
  explicit FrameWatch(std::shared_ptr<input::EncoderSlot> slot) : slot_(std::move(slot)) {
    try {
      thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error& error) {
      // The run then waits for its frames without a limit, as it would with no watch at all.
      log_line(fill(NO_WATCH, error.what()));
    }
  }
  ~FrameWatch() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  void waiting_for_frame() {
    std::lock_guard guard(lock_);
    waiting_since_ = platform::monotonic_now();
  }
  void frame_arrived() {
    std::lock_guard guard(lock_);
    waiting_since_.reset();
  }
  // Why it killed the encoder, if it did.
  std::optional<WatchKill> killed() {
    std::lock_guard guard(lock_);
    return killed_;
  }

 private:
  void watch() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
      // Short real waits against the platform clock, which the simulated build may move on.
      wake_.wait_for(guard, FRAME_WATCH_INTERVAL);
      if (stopping_ || !waiting_since_) continue;
      const auto waited = platform::monotonic_now() - *waiting_since_;
      const bool too_long = waited >= FRAME_WAIT_LIMIT;
      if (!too_long && !(PAUSED.load() && waited >= PAUSED_FRAME_WAIT)) continue;
      killed_ = too_long ? WatchKill::NoFrame : WatchKill::Paused;
      guard.unlock();
      if (too_long) log_line(fill(NO_FRAME, FRAME_WAIT_LIMIT.count()) + ", durduruldu");
      {
        std::lock_guard slot_guard(slot_->lock);
        if (slot_->process) slot_->process->kill();
      }
      return;  // the output ends now; nothing more to watch
    }
  }

  std::shared_ptr<input::EncoderSlot> slot_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<platform::Instant> waiting_since_;
  std::optional<WatchKill> killed_;
  std::thread thread_;
};

// What run_stream keeps for the connection.
struct Stream {
  platform::TcpSocket& socket;
  link::RecordCipher send;
  const StreamSettings& settings;
  const std::optional<platform::JobObject>& job;
  SharedState& shared;
  std::shared_ptr<input::RequestedRotation> rotation;
  std::shared_ptr<input::EncoderSlot> slot;
  std::shared_ptr<input::OutgoingQueue> queue;
  screen::QuarterTurns current_rotation = 0;
  // Every record of the connection is sealed here, so that records allocate only while they
  // grow past the largest so far.
  link::RecordBuffer records{};

  bool rotation_pending() const { return rotation->load() != current_rotation; }
};

Result<void> write_payload(Stream& stream, link::ByteView payload) {
  return link::write_record(stream.send, stream.socket, payload, stream.records);
}

// Writes every queued reply in order under the queue's lock; on a write error the rest are
// dropped.
Result<void> send_queued_replies(Stream& stream) {
  std::lock_guard guard(stream.queue->lock);
  const auto messages = std::exchange(stream.queue->messages, {});
  for (const auto& message : messages) {
    if (auto written = write_payload(stream, message); !written) return written;
  }
  return {};
}

// The end of the output while PAUSED is set (the watch may have killed the encoder for it)
// is the user's end.
RunEnd output_end() { return PAUSED.load() ? RunEnd::Paused : RunEnd::EncoderEnded; }

RunEnded send_failed(Error error) { return {.end = RunEnd::SendFailed, .error = std::move(error)}; }

// The frame loop of one run: why it ended.
RunEnded send_frames(Stream& stream, EncoderRun& run, FrameWatch& watch) {
  while (true) {
    watch.waiting_for_frame();
    // The access unit stays in the reader's buffer until the reader is used again, which is
    // after it has been sent.
    auto frame = media::next_frame_in_place(run.reader);
    watch.frame_arrived();
    if (!frame) return {.end = output_end(), .error = std::move(frame.error())};
    if (!*frame) return {.end = output_end()};
    if (PAUSED.load()) return {.end = RunEnd::Paused};  // the frame just read is dropped
    const bool idle = user_is_idle();
    if (idle != run.idle_state) {
      if (auto written = write_payload(stream, idle_message(idle)); !written) {
        return send_failed(std::move(written.error()));
      }
      run.idle_state = idle;
    }
    if (auto sent = send_queued_replies(stream); !sent) return send_failed(std::move(sent.error()));
    if (auto written = write_payload(stream, **frame); !written) {
      return send_failed(std::move(written.error()));
    }
    if (stream.shared.frames_sent.fetch_add(1) == run.start_frames) {
      log_line("ilk kare gönderildi");
    }
  }
}

// Takes the encoder out of the slot and kills, waits for and closes it; whether the input side
// had killed it for a turn.
bool stop_encoder(Stream& stream) {
  std::lock_guard guard(stream.slot->lock);
  const bool killed_for_turn = std::exchange(stream.slot->killed_for_turn, false);
  auto process = std::exchange(stream.slot->process, std::nullopt);
  if (!process) return killed_for_turn;
  process->kill();
  (void)process->wait();
  process->close();
  return killed_for_turn;
}

// Whether the stream goes on with another run after this one. A send error ends it whatever is
// pending; PAUSED only lets a pending rotation through; the encoder's end is passed over for a
// rotation and for a turn that ends at the orientation already applied (a tablet may repeat its
// orientation at any time, at the start of a link as well), which restarts the encoder.
bool run_again(const Stream& stream, const RunEnded& run) {
  switch (run.end) {
    case RunEnd::SendFailed: return false;
    case RunEnd::Paused: return stream.rotation_pending();
    case RunEnd::EncoderEnded:
      return stream.rotation_pending() || (run.killed_for_turn && !PAUSED.load());
  }
  return false;
}

StreamOutcome stream_outcome_of(RunOutcome run) {
  if (auto* ended = std::get_if<RunEnded>(&run)) {
    return stream_outcome::Ended{std::move(ended->error), ended->end == RunEnd::Paused};
  }
  return std::move(std::get<stream_outcome::EncoderNotStarted>(run));
}

// One EncoderRun: how it ended, or EncoderNotStarted.
RunOutcome encoder_run(Stream& stream) {
  const StreamSettings& settings = stream.settings;
  const screen::QuarterTurns requested = stream.rotation->load();
  if (requested != stream.current_rotation) {
    // Not once the program is ending: its detach must be the last word on the screen.
    if (!screen_gate().attach([&] {
          screen::follow_requested_rotation(settings.screen.device_name, settings.width,
                                            settings.height, stream.current_rotation, requested);
        })) {
      stream.current_rotation = requested;
    }
  }
  const auto command = media::build_encoder_command(
      settings.encoder_path, settings.encoder, settings.screen.adapter_index,
      settings.screen.output_index, settings.fps, settings.bitrate);
  auto started = media::start_encoder_process(command, media::open_encoder_log(), stream.job);
  if (!started) return stream_outcome::EncoderNotStarted{std::move(started.error())};
  {
    std::lock_guard guard(stream.slot->lock);
    if (stream.slot->process) stream.slot->process->close();
    stream.slot->process.emplace(std::move(started->process));
    stream.slot->killed_for_turn = false;
    // A rotation asked for while the process started: the input side may have found the slot
    // empty, so the process is ended here.
    if (stream.rotation_pending()) stream.slot->process->kill();
  }
  log_line("ffmpeg başladı");
  RunEnded ended;
  {
    EncoderRun run(std::move(started->output), stream.shared.frames_sent.load());
    FrameWatch watch(stream.slot);
    ended = send_frames(stream, run, watch);
    // The output's end after the watch's kill says only that it was killed: the run ends
    // with the watch's reason instead.
    if (ended.end != RunEnd::SendFailed) {
      if (const auto killed = watch.killed(); killed == WatchKill::NoFrame) {
        ended = {.end = RunEnd::EncoderEnded,
                 .error = Error{ErrorKind::TimedOut, fill(NO_FRAME, FRAME_WAIT_LIMIT.count())}};
      } else if (killed == WatchKill::Paused) {
        ended = {.end = RunEnd::Paused};
      }
    }
  }  // the watch, the reader and the read end of the pipe go before the process is stopped
  ended.killed_for_turn = stop_encoder(stream);
  return ended;
}

}  // namespace

std::vector<uint8_t> idle_message(bool idle) {
  return {IDLE_MESSAGE_KIND, static_cast<uint8_t>(idle ? 1 : 0)};
}

bool user_is_idle() {
  const auto last_input = platform::last_input_tick();
  if (!last_input) return false;
  return static_cast<uint32_t>(platform::tick_count() - *last_input) >= IDLE_AFTER_MS;
}

std::string end_reason_text(const std::optional<Error>& error) {
  return error ? describe_error(*error) : std::string("hata yok");
}

Result<void> start_input_thread(input::InputThreadContext context) {
  return platform::start_detached_thread(
      [context = std::move(context)]() mutable { input::run_input_thread(std::move(context)); });
}

StreamOutcome run_stream(platform::TcpSocket& socket, link::SecureLink link,
                         const StreamSettings& settings,
                         const std::optional<platform::JobObject>& encoder_job, SharedState& shared,
                         const InputStarter& start_input) {
  Stream stream{socket,
                std::move(link.send),
                settings,
                encoder_job,
                shared,
                std::make_shared<input::RequestedRotation>(0),
                std::make_shared<input::EncoderSlot>(),
                std::make_shared<input::OutgoingQueue>()};

  // The input side reads through a second duplicate; the first one is kept to shut the
  // connection down, which ends its reads. Without them or the thread the connection streams
  // with no input side, and the log says why.
  auto first_duplicate = socket.duplicate();
  if (!first_duplicate) {
    log_line(fill(NO_INPUT_SIDE_DUPLICATE, first_duplicate.error().text));
  } else if (auto second_duplicate = first_duplicate->duplicate(); !second_duplicate) {
    log_line(fill(NO_INPUT_SIDE_DUPLICATE, second_duplicate.error().text));
  } else if (auto started = start_input(input::InputThreadContext{
                 std::move(link.receive), stream.rotation, stream.slot,
                 std::move(*second_duplicate), stream.queue, settings.screen.device_name});
             !started) {
    log_line(fill(NO_INPUT_SIDE_THREAD, started.error().text));
  }

  RunOutcome run = encoder_run(stream);
  // A run followed by the next drops its error, if any.
  while (std::holds_alternative<RunEnded>(run) && run_again(stream, std::get<RunEnded>(run))) {
    run = encoder_run(stream);
  }
  StreamOutcome outcome = stream_outcome_of(std::move(run));

  if (first_duplicate) {
    (void)first_duplicate->shutdown_both();
    first_duplicate->close();
  }
  if (const auto* ended = std::get_if<stream_outcome::Ended>(&outcome)) {
    log_line(fill("yayın bitti: {}", end_reason_text(ended->error)));
  }
  return outcome;
}

}  // namespace ovelt::app

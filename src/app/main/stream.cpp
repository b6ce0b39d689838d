#include "main/stream.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "display/rotation.h"
#include "encoder/encoder_process.h"
#include "log/log.h"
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

// The frame loop of one run; the error that ended it, if any.
std::optional<Error> send_frames(Stream& stream, EncoderRun& run) {
  while (true) {
    // The access unit stays in the reader's buffer until the reader is used again, which is
    // after it has been sent.
    auto frame = media::next_frame_in_place(run.reader);
    if (!frame) return std::move(frame.error());
    if (!*frame) return std::nullopt;
    if (PAUSED.load()) return std::nullopt;  // the frame just read is dropped
    const bool idle = user_is_idle();
    if (idle != run.idle_state) {
      if (auto written = write_payload(stream, idle_message(idle)); !written) {
        return std::move(written.error());
      }
      run.idle_state = idle;
    }
    if (auto sent = send_queued_replies(stream); !sent) return std::move(sent.error());
    if (auto written = write_payload(stream, **frame); !written) return std::move(written.error());
    if (stream.shared.frames_sent.fetch_add(1) == run.start_frames) {
      log_line("ilk kare gönderildi");
    }
  }
}

// Takes the encoder out of the slot and kills, waits for and closes it.
void stop_encoder(Stream& stream) {
  std::lock_guard guard(stream.slot->lock);
  auto process = std::exchange(stream.slot->process, std::nullopt);
  if (!process) return;
  process->kill();
  (void)process->wait();
  process->close();
}

// One EncoderRun: Ended with the error that ended it, if any, or EncoderNotStarted.
StreamOutcome encoder_run(Stream& stream) {
  const StreamSettings& settings = stream.settings;
  const screen::QuarterTurns requested = stream.rotation->load();
  if (requested != stream.current_rotation) {
    screen::follow_requested_rotation(settings.screen.device_name, settings.width, settings.height,
                                      stream.current_rotation, requested);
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
    // A rotation asked for while the process started: the input side may have found the slot
    // empty, so the process is ended here.
    if (stream.rotation_pending()) stream.slot->process->kill();
  }
  log_line("ffmpeg başladı");
  std::optional<Error> error;
  {
    EncoderRun run(std::move(started->output), stream.shared.frames_sent.load());
    error = send_frames(stream, run);
  }  // the reader and the read end of the pipe go before the process is stopped
  stop_encoder(stream);
  return stream_outcome::Ended{std::move(error)};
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

  StreamOutcome outcome = encoder_run(stream);
  // A run that a rotation ended is followed by the next; its error, if any, is dropped.
  while (std::holds_alternative<stream_outcome::Ended>(outcome) && stream.rotation_pending()) {
    outcome = encoder_run(stream);
  }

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

#include "main/connection.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "encoder/encoder_process.h"
#include "log/log.h"
#include "main/screen_gate.h"
#include "pair/identity.h"
#include "pair/pairing.h"
#include "pair/secure_link.h"
#include "pair/socket_io.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/unicode.h"
#include "settings/settings_dir.h"
#include "tablet/discovery.h"
#include "texts/texts.h"

namespace ovelt::app {

using base::fill;
using base::log_line;
using base::text;
using base::TextId;

namespace {

// A tablet to link to, with its identity key.
struct Chosen {
  link::TabletInfo tablet;
  link::PublicKey key{};
};

// Where the thread goes on when a step does not give its value; NextCandidate: the link
// failed and the next paired tablet of the same pass is tried.
enum class Next : uint8_t { CycleStart, Discovery, EndThread, NextCandidate };

// An address that refused the link or failed its proof: left out of the choice until then.
struct SkippedAddress {
  platform::IpAddress ip;
  platform::Instant until;
};

// A step's value, or where the thread goes on instead.
template <class T>
using Step = std::variant<T, Next>;

class ConnectionLoop {
 public:
  ConnectionLoop(Config config, std::shared_ptr<SharedState> shared, CommandReceiver commands,
                 const ScreenFunctions& screen)
      : config_(std::move(config)),
        shared_(std::move(shared)),
        commands_(std::move(commands)),
        screen_(screen) {}

  void run() {
    encoder_path_ = encoder_path_beside(platform::executable_path());
    encoder_job_ = media::create_encoder_job();
    auto identity = link::load_identity_state();
    if (!identity) {
      // The folder may not be valid Unicode (APPDATA is taken as it stands).
      fail(fill(text(TextId::CouldNotOpenSettingsFolder), utf8_lossy(base::settings_dir()),
                identity.error().text));
      return;
    }
    identity_ = std::move(*identity);
    while (cycle() != Next::EndThread) {
    }
  }

 private:
  // Every Failed message and every note also goes to the log, once: a note published again
  // as it stands (a discovery error every pass) is not written again.
  void publish(Status status) {
    std::optional<std::string> line = status_log_line(status);
    if (line != last_logged_) {
      if (line) log_line(*line);
      last_logged_ = std::move(line);
    }
    publish_status(*shared_, std::move(status));
  }
  void fail(std::string message) { publish(status::Failed{std::move(message)}); }

  // One cycle: the next one starts, or the thread ends.
  Next cycle() {
    if (PAUSED.load()) {
      // Connect after a Disconnect gives every tablet its chance again.
      skip_list_.clear();
      publish(status::Disconnected{});
      while (PAUSED.load()) platform::sleep_for(PAUSE_POLL);
      searching_note_.reset();
    }
    publish(status::Searching{std::exchange(searching_note_, std::nullopt)});
    if (PAUSED.load()) return Next::CycleStart;
    auto chosen = find_tablet();
    if (const Next* next = std::get_if<Next>(&chosen)) return *next;
    // Any host can announce a paired id: the paired tablets of the pass are tried in order, so
    // that an impostor answering first cannot hide the real one.
    auto& candidates = std::get<std::vector<Chosen>>(chosen);
    for (size_t i = 0; i < candidates.size(); ++i) {
      const Next next = connect(std::move(candidates[i]), i + 1 < candidates.size());
      if (next != Next::NextCandidate) return next;
    }
    return Next::CycleStart;
  }

  // Discovery, and pairing when no paired tablet answered, until a tablet to link to is
  // known; CycleStart when the cycle starts again (PAUSED).
  Step<std::vector<Chosen>> find_tablet() {
    while (true) {
      auto tablets = discover();
      if (const Next* next = std::get_if<Next>(&tablets)) return *next;
      const auto& found = std::get<std::vector<link::TabletInfo>>(tablets);
      if (auto paired = choose_paired(found); !paired.empty()) return paired;
      auto paired_now = pair(found.front());
      if (const Next* next = std::get_if<Next>(&paired_now)) {
        if (*next == Next::Discovery) continue;
        return *next;
      }
      return std::vector<Chosen>{std::move(std::get<Chosen>(paired_now))};
    }
  }

  // Discovery passes until one gives a usable tablet; CycleStart when PAUSED is set meanwhile.
  Step<std::vector<link::TabletInfo>> discover() {
    while (true) {
      auto found = link::discover_tablets(DISCOVERY_READ_TIMEOUT);
      if (!found) {
        publish(status::Searching{fill(text(TextId::NetworkError), found.error().text)});
        platform::sleep_for(RETRY_PAUSE);
        if (PAUSED.load()) return Next::CycleStart;
        continue;
      }
      const std::vector<platform::IpAddress> skipped = skipped_now();
      std::erase_if(*found, [&](const link::TabletInfo& tablet) {
        return !link::filter_tablets(tablet, config_.ip, skipped);
      });
      if (!found->empty()) return std::move(*found);
      if (PAUSED.load()) return Next::CycleStart;
    }
  }

  // The addresses still skipped; entries whose time is over are dropped.
  std::vector<platform::IpAddress> skipped_now() {
    const platform::Instant now = platform::monotonic_now();
    std::erase_if(skip_list_, [&](const SkippedAddress& entry) { return entry.until <= now; });
    std::vector<platform::IpAddress> addresses;
    for (const auto& entry : skip_list_) addresses.push_back(entry.ip);
    return addresses;
  }

  // The tablets, in discovery order, whose id is in the paired list (byte for byte), each with
  // the key of the first such entry.
  std::vector<Chosen> choose_paired(const std::vector<link::TabletInfo>& tablets) const {
    std::vector<Chosen> chosen;
    for (const auto& tablet : tablets) {
      const auto paired =
          std::find_if(identity_->paired.begin(), identity_->paired.end(),
                       [&](const link::PairedTablet& entry) { return entry.id == tablet.id; });
      if (paired != identity_->paired.end()) chosen.push_back(Chosen{tablet, paired->key});
    }
    return chosen;
  }

  // Pairs with the tablet: the tablet to link to, or where the cycle goes on after a failure
  // (CycleStart or Discovery).
  Step<Chosen> pair(const link::TabletInfo& tablet) {
    const std::string pc_name =
        platform::env_var("COMPUTERNAME").value_or(std::string(text(TextId::Pc)));
    const platform::Instant deadline = platform::monotonic_now() + PAIRING_TIME;
    std::string reason;
    {
      const link::PrivateScalar secret = identity_->secret;  // wiped when the attempt ends
      PairPromptContext prompt{attempt_, *shared_, tablet.model, commands_, deadline};
      auto key = link::pair_tablet(tablet, pc_name, secret, [&](bool wrong_code) {
        return ask_pair_code(prompt, wrong_code);
      });
      if (key) {
        auto saved = link::save_paired_tablet(*identity_, *key);
        if (saved) return Chosen{tablet, *key};
        reason = fill(text(TextId::CouldNotSavePairing), saved.error().text);
      } else if (link::is_pairing_cancelled(key.error())) {
        reason = platform::monotonic_now() >= deadline
                     ? std::string(text(TextId::CodeExpired))
                     : std::string(text(TextId::YouCancelledPairing));
      } else {
        reason = std::move(key.error().text);
      }
    }
    publish(status::PairFailed{std::move(reason)});
    // Only TryAgain (or the window going away) goes on; Code and Cancel are dropped.
    while (auto command = commands_.receive()) {
      if (std::holds_alternative<window_command::TryAgain>(*command)) break;
    }
    publish(status::Searching{});
    return PAUSED.load() ? Next::CycleStart : Next::Discovery;
  }

  // The link handshake, the virtual screen and the stream; then the next cycle starts, the
  // thread ends, or (when the link failed and more_to_try) the next candidate is tried.
  Next connect(Chosen chosen, bool more_to_try) {
    const link::TabletInfo& tablet = chosen.tablet;
    const std::string address = platform::ip_address_text(tablet.ip);
    log_line(fill("tablet {} {} {} fps", tablet.model, address, tablet.fps));
    const uint32_t width = config_.resolution ? config_.resolution->width : tablet.best_width;
    const uint32_t height = config_.resolution ? config_.resolution->height : tablet.best_height;
    publish(status::Connecting{tablet.model});
    auto connection =
        link::open_secure_link(tablet, identity_->secret, chosen.key, [] { return PAUSED.load(); });
    if (!connection) {
      // Disconnect during the handshake: the cycle start shows it.
      if (link::is_read_stopped(connection.error())) return Next::CycleStart;
      const bool another = more_to_try && !PAUSED.load();
      if (connection.error().kind == ErrorKind::PermissionDenied) {
        searching_note_ = fill(text(TextId::Skipped), address, connection.error().text);
        skip_list_.push_back({tablet.ip, platform::monotonic_now() + SKIP_TIME});
      } else {
        searching_note_ = fill(text(TextId::CouldNotConnectToTablet), connection.error().text);
        if (!another) platform::sleep_for(RETRY_PAUSE);
      }
      return another ? Next::NextCandidate : Next::CycleStart;
    }
    log_line("kimlik doğrulandı");
    platform::TcpSocket socket = std::move(connection->socket);

    std::optional<Result<screen::VirtualScreen>> attached;
    // Once the program is ending no screen is attached: its detach has the last word.
    if (!screen_gate().attach([&] { attached = screen_.add(width, height); })) {
      return Next::EndThread;
    }
    auto& virtual_screen = *attached;
    if (!virtual_screen) {
      fail(fill(text(TextId::CouldNotOpenVirtualScreen), virtual_screen.error().text));
      return Next::EndThread;
    }
    const StreamSettings settings{
        .screen = *virtual_screen,
        .width = width,
        .height = height,
        .fps = tablet.fps,
        .encoder = media::choose_encoder(mf_forced_, virtual_screen->vendor_id),
        .bitrate = config_.bitrate,
        .encoder_path = encoder_path_,
    };
    const std::string_view encoder_name = media::encoder_name(settings.encoder);
    log_line(
        fill("sanal ekran {} {}x{}, {}", virtual_screen->device_name, width, height, encoder_name));
    const platform::Instant stream_start = platform::monotonic_now();
    const uint64_t frames_at_start = shared_->frames_sent.load();
    publish(status::Streaming{width, height, tablet.model});
    StreamOutcome outcome =
        run_stream(socket, std::move(connection->link), settings, encoder_job_, *shared_);
    screen_.remove();

    if (auto* not_started = std::get_if<stream_outcome::EncoderNotStarted>(&outcome)) {
      fail(fill(text(TextId::CouldNotRunFfmpeg), encoder_path_, not_started->error.text));
      return Next::EndThread;
    }
    auto& ended = std::get<stream_outcome::Ended>(outcome);
    std::optional<Error> error = std::move(ended.error);
    const int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(platform::monotonic_now() - stream_start)
            .count();
    const StreamEnder ender =
        ended.ended_by_user || PAUSED.load() ? StreamEnder::User : StreamEnder::Itself;
    const AfterStream after =
        decide_after_stream(settings.encoder, shared_->frames_sent.load() - frames_at_start,
                            seconds, quick_end_count_, ender);
    if (std::holds_alternative<after_stream::SwitchToMf>(after)) {
      log_line(fill("{} hemen kapandı, Media Foundation denenecek", encoder_name));
      mf_forced_ = true;
    } else if (const auto* counted = std::get_if<after_stream::Counted>(&after)) {
      quick_end_count_ = counted->quick_end_count;
    } else {
      const auto detail = media::last_encoder_log_line();
      fail(fill(text(TextId::StreamKeptStopping),
                detail ? *detail : std::string(text(TextId::NoDetails))));
      return Next::EndThread;
    }
    if (PAUSED.load()) {
      searching_note_.reset();
      return Next::CycleStart;  // the socket closes here
    }
    searching_note_ = error ? fill(text(TextId::ConnectionDropped), error->text)
                            : std::string(text(TextId::StreamEnded));
    platform::sleep_for(RETRY_PAUSE);
    return Next::CycleStart;
  }

  Config config_;
  std::shared_ptr<SharedState> shared_;
  CommandReceiver commands_;
  const ScreenFunctions& screen_;
  std::string encoder_path_;
  std::optional<platform::JobObject> encoder_job_;
  std::optional<link::IdentityState> identity_;
  std::vector<SkippedAddress> skip_list_;
  uint32_t quick_end_count_ = 0;
  bool mf_forced_ = false;
  std::optional<std::string> searching_note_;
  uint32_t attempt_ = 0;
  std::optional<std::string> last_logged_;  // the log line of the last status published
};

}  // namespace

AfterStream decide_after_stream(media::Encoder encoder, uint64_t frames_sent, int64_t seconds,
                                uint32_t quick_end_count, StreamEnder ender) {
  if (ender == StreamEnder::User) {
    return after_stream::Counted{seconds > QUICK_END_SECONDS ? 0 : quick_end_count};
  }
  if (encoder != media::Encoder::Mf && frames_sent == 0) return after_stream::SwitchToMf{};
  if (seconds > QUICK_END_SECONDS) return after_stream::Counted{0};
  if (quick_end_count + 1 >= QUICK_ENDS_TO_FAIL) return after_stream::GiveUp{};
  return after_stream::Counted{quick_end_count + 1};
}

// Prefers the ffmpeg.exe in the program's own folder. The bare name is the fallback when the
// program's path is unknown, has no parent folder or has no such file beside it.
std::string encoder_path_beside(const std::optional<std::string>& program_path) {
  if (!program_path) return "ffmpeg";
  const std::string folder = platform::parent_folder(*program_path);
  if (folder.empty()) return "ffmpeg";
  std::string path = platform::join_path(folder, "ffmpeg.exe");
  if (!platform::path_exists(path)) return "ffmpeg";
  return path;
}

std::optional<link::PairCode> ask_pair_code(PairPromptContext& context, bool wrong_code) {
  // Every prompt gets a new number, also one that follows a wrong code; the window clears the
  // typed digits and reopens input when it sees the number change.
  ++context.attempt;
  publish_status(context.shared, status::PairCode{wrong_code, context.attempt, context.model});
  while (true) {
    // Worked out anew for each wait, so an ignored command does not extend the deadline. Once it
    // has passed, the wait is zero and not negative.
    const auto left =
        std::max(context.deadline - platform::monotonic_now(), platform::Clock::duration::zero());
    auto received = context.commands.receive_for(left);
    if (received.status != base::ReceiveStatus::Value) return std::nullopt;
    if (const auto* code = std::get_if<window_command::Code>(&*received.value)) {
      link::PairCode digits{};
      std::transform(code->digits.begin(), code->digits.end(), digits.begin(),
                     [](char c) { return static_cast<uint8_t>(c); });
      return digits;
    }
    // A TryAgain left in the queue matches neither test, and the loop goes on waiting for a code.
    if (std::holds_alternative<window_command::Cancel>(*received.value)) return std::nullopt;
  }
}

// Blocks until the loop ends; screen is borrowed for all that time.
void run_connection_loop(Config config, std::shared_ptr<SharedState> shared,
                         CommandReceiver commands, const ScreenFunctions& screen) {
  ConnectionLoop(std::move(config), std::move(shared), std::move(commands), screen).run();
}

void connection_thread_entry(CommandReceiver commands, Config config,
                             std::shared_ptr<SharedState> shared) {
  run_connection_loop(std::move(config), std::move(shared), std::move(commands));
}

}  // namespace ovelt::app

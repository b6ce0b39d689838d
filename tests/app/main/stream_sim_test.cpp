// The stream over the simulated desktop: the stand-in encoder on the virtual screen, the
// records the tablet gets, the idle message, queued replies, rotations and their orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "display/virtual_screen.h"
#include "encoder/encoder_process.h"
#include "platform/os_error.h"
#include "sim/sim.h"
#include "sim/sim_display.h"
#include "sim/sim_encoder.h"
#include "sim/sim_faults.h"
#include "sim/sim_input.h"
#include "stream_fixture.h"
#include "support/h264.h"

namespace ovelt {

using namespace ovelt::testkit;

namespace {

constexpr uint32_t WIDTH = 640;
constexpr uint32_t HEIGHT = 480;

class StreamSim : public testing::Test {
 protected:
  void SetUp() override {
    sim::use_virtual_clock(true);
    sim::set_desktop(sim::default_desktop());
    sim::update_desktop([](sim::SimDesktop& desktop) {
      (void)sim::add_virtual_driver(desktop, {{WIDTH, HEIGHT}});
    });
    sim::set_encoder_misbehaviour("");
    sim::set_last_input_tick(std::nullopt);
    sim::set_last_input_fails(false);
    sim::clear_journal();
    auto added = screen::add_virtual_screen(WIDTH, HEIGHT);
    ASSERT_TRUE(added.has_value()) << added.error().text;
    settings_.screen = *added;
    settings_.width = WIDTH;
    settings_.height = HEIGHT;
    settings_.fps = 30;
    settings_.encoder = media::Encoder::Qsv;
    settings_.bitrate = "1M";
    settings_.encoder_path = encoder_beside_test();
    sim::clear_journal();
  }
  void TearDown() override {
    app::PAUSED.store(false);
    sim::on_process_start({});
    sim::use_virtual_clock(false);
  }

  void idle_user() {
    sim::set_tick_count(5000);
    sim::set_last_input_tick(5000 - app::IDLE_AFTER_MS);
  }

  // The non-video payloads, in order.
  std::vector<std::vector<uint8_t>> messages() {
    std::vector<std::vector<uint8_t>> out;
    for (auto& r : harness_.tablet().records()) {
      if (!is_video(r)) out.push_back(r);
    }
    return out;
  }

  // Rotation changes of the display, as orientation values.
  std::vector<uint32_t> rotations() {
    std::vector<uint32_t> out;
    for (const auto& change : sim::mode_changes()) {
      if (!change.name.empty()) out.push_back(change.orientation);
    }
    return out;
  }

  testkit::TempDir appdata_;
  testkit::ScopedEnv appdata_env_{"APPDATA", appdata_.path()};
  app::StreamSettings settings_;
  InputSide input_;
  StreamHarness harness_;
};

TEST_F(StreamSim, FramesReachTheTabletInOrderUntilTheEncoderEnds) {
  sim::set_encoder_misbehaviour("frames:12");
  harness_.start_tablet();
  harness_.start(settings_, input_.starter());
  const auto outcome = harness_.outcome();
  EXPECT_EQ(ended_error(outcome), std::nullopt);
  ASSERT_TRUE(harness_.tablet().wait_end());

  const auto records = harness_.tablet().records();
  ASSERT_EQ(records.size(), 12u);  // a user at work: no idle message
  for (const auto& record : records) {
    ASSERT_TRUE(is_video(record));
    EXPECT_TRUE(
        std::equal(record.begin(), record.begin() + 4, std::vector<uint8_t>{0, 0, 0, 1}.begin()));
  }
  // The first access unit is a key frame with its SPS and PPS in front.
  const auto first = nal_types(records.front());
  EXPECT_EQ(first.front(), 7);
  EXPECT_NE(std::find(first.begin(), first.end(), 5), first.end());
  EXPECT_EQ(harness_.shared().frames_sent.load(), 12u);
  EXPECT_EQ(input_.starts(), 1);
  EXPECT_EQ(input_.device_name(), settings_.screen.device_name);

  const auto log = log_messages();
  EXPECT_EQ(count_of(log, "ffmpeg başladı"), 1u);
  EXPECT_EQ(count_of(log, "ilk kare gönderildi"), 1u);
  EXPECT_EQ(log.back(), "yayın bitti: hata yok");
  EXPECT_TRUE(rotations().empty());
}

TEST_F(StreamSim, IdleMessageWhenTheIdleStateChanges) {
  idle_user();
  // After the 4th frame the user moves; after the 8th goes idle again; after the 12th the
  // system can no longer tell, which counts as activity.
  harness_.start_tablet([&](const std::vector<uint8_t>&, size_t) {
    const size_t frames = harness_.video().size();
    if (frames == 4) sim::set_last_input_tick(std::nullopt);
    if (frames == 8) idle_user();
    if (frames == 12) sim::set_last_input_fails(true);
    if (frames == 16) app::PAUSED.store(true);
  });
  harness_.start(settings_, input_.starter());
  EXPECT_EQ(ended_error(harness_.outcome()), std::nullopt);
  ASSERT_TRUE(harness_.tablet().wait_end());
  const auto records = harness_.tablet().records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), app::idle_message(true));  // before the first frame
  EXPECT_EQ(messages(),
            (std::vector<std::vector<uint8_t>>{{0xFF, 1}, {0xFF, 0}, {0xFF, 1}, {0xFF, 0}}));
  // Each change comes right before a frame.
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    if (!is_video(records[i])) {
      EXPECT_TRUE(is_video(records[i + 1])) << i;
    }
  }
}

TEST_F(StreamSim, QueuedRepliesGoBeforeTheNextFrameInOrder) {
  std::atomic<bool> queued{false};
  harness_.start_tablet([&](const std::vector<uint8_t>& record, size_t) {
    if (!is_video(record)) return;
    const size_t frames = harness_.video().size();
    if (frames == 3) {
      auto queue = input_.queue();
      std::lock_guard lock(queue->lock);
      queue->messages = {{0xFB, 0x01, 0x02}, {0xFE, 0x00}, {0xFB, 0x03}};
      queued = true;
    }
    if (frames == 6) app::PAUSED.store(true);
  });
  harness_.start(settings_, input_.starter());
  EXPECT_EQ(ended_error(harness_.outcome()), std::nullopt);
  ASSERT_TRUE(harness_.tablet().wait_end());
  ASSERT_TRUE(queued.load());
  const auto records = harness_.tablet().records();
  const auto at = std::find(records.begin(), records.end(), std::vector<uint8_t>{0xFB, 0x01, 0x02});
  ASSERT_NE(at, records.end());
  ASSERT_LE(at + 4, records.end());
  EXPECT_EQ(*(at + 1), (std::vector<uint8_t>{0xFE, 0x00}));
  EXPECT_EQ(*(at + 2), (std::vector<uint8_t>{0xFB, 0x03}));
  EXPECT_TRUE(is_video(*(at + 3)));
  EXPECT_EQ(at - records.begin(), 3);  // right after the third frame
  EXPECT_TRUE(input_.queue()->messages.empty());
}

TEST_F(StreamSim, AWriteErrorDropsTheRepliesNotYetSent) {
  settings_.fps = 15;
  std::atomic<bool> broken{false};
  harness_.start_tablet([&](const std::vector<uint8_t>& record, size_t) {
    if (!is_video(record) || broken.exchange(true)) return;
    // While the replies wait, the connection breaks, so that the first of them fails.
    auto queue = input_.queue();
    std::lock_guard lock(queue->lock);
    queue->messages = {{0xFB, 0x01}, {0xFB, 0x02}, {0xFB, 0x03}};
    (void)harness_.pc_socket().shutdown_both();
  });
  harness_.start(settings_, input_.starter());
  const auto error = ended_error(harness_.outcome());
  ASSERT_TRUE(broken.load());
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(input_.queue()->messages.empty());
  EXPECT_GE(harness_.video().size(), 1u);  // a loaded machine may let one more frame through
  EXPECT_EQ(log_messages().back(), "yayın bitti: " + describe_error(*error));
}

TEST_F(StreamSim, ARotationBeforeTheFirstStartRotatesFirst) {
  idle_user();
  sim::set_encoder_misbehaviour("frames:3");
  input_.before_start([](input::InputThreadContext& context) { context.rotation->store(1); });
  harness_.start_tablet();
  harness_.start(settings_, input_.starter());
  EXPECT_EQ(ended_error(harness_.outcome()), std::nullopt);
  EXPECT_EQ(rotations(), std::vector<uint32_t>{1});
  const auto log = log_messages();
  const auto rotated = std::find(log.begin(), log.end(), "sanal ekran 1 çeyrek tur döndü: tamam");
  const auto started = std::find(log.begin(), log.end(), "ffmpeg başladı");
  EXPECT_LT(rotated, started);
  EXPECT_EQ(count_of(log, "ffmpeg başladı"), 1u);
  const auto display = sim::display(settings_.screen.device_name);
  ASSERT_TRUE(display.has_value());
  EXPECT_EQ(display->width, HEIGHT);  // a quarter turn swaps the size
  EXPECT_EQ(display->height, WIDTH);
}

TEST_F(StreamSim, ARotationWhileTheProcessStartsKillsItAtOnce) {
  sim::set_encoder_misbehaviour("frames:3");
  int starts = 0;
  sim::on_process_start([&](const platform::ProcessCommand&) {
    if (++starts == 1) input_.rotation()->store(3);
  });
  harness_.start_tablet();
  harness_.start(settings_, input_.starter());
  EXPECT_EQ(ended_error(harness_.outcome()), std::nullopt);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(rotations(), std::vector<uint32_t>{3});
  const auto log = log_messages();
  const std::vector<std::string> expected = {"ffmpeg başladı",
                                             "sanal ekran 3 çeyrek tur döndü: tamam",
                                             "ffmpeg başladı", "ilk kare gönderildi"};
  std::vector<std::string> seen;
  for (const auto& line : log) {
    if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
  }
  // The first process was killed before it could write a frame.
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(harness_.video().size(), 3u);
}

TEST_F(StreamSim, ARotationWhileStreamingRestartsTheEncoderOnTheTurnedScreen) {
  idle_user();
  harness_.start_tablet([&](const std::vector<uint8_t>& record, size_t) {
    if (!is_video(record)) return;
    const size_t frames = harness_.video().size();
    if (frames == 3) input_.turn(2);
    if (frames == 8) app::PAUSED.store(true);
  });
  harness_.start(settings_, input_.starter());
  EXPECT_EQ(ended_error(harness_.outcome()), std::nullopt);
  EXPECT_EQ(rotations(), std::vector<uint32_t>{2});
  const auto log = log_messages();
  EXPECT_EQ(count_of(log, "ffmpeg başladı"), 2u);
  EXPECT_EQ(count_of(log, "ilk kare gönderildi"), 2u);  // once per run
  EXPECT_EQ(count_of(log, "sanal ekran 2 çeyrek tur döndü: tamam"), 1u);
  // An idle user is told so at the first frame of each run; the new run starts with a key
  // frame and its parameter sets.
  EXPECT_EQ(messages(), (std::vector<std::vector<uint8_t>>{{0xFF, 1}, {0xFF, 1}}));
  const auto records = harness_.tablet().records();
  const auto second = std::find(records.begin() + 1, records.end(), app::idle_message(true));
  ASSERT_NE(second, records.end());
  ASSERT_NE(second + 1, records.end());
  EXPECT_EQ(nal_types(*(second + 1)).front(), 7);
}

// A tablet may send its orientation at any time, the one already applied as well (at the start
// of a link, say): the encoder starts again and the stream goes on. So do two quick turns that
// end at the orientation already applied.
class TurnsBackToTheAppliedOrientation : public StreamSim,
                                         public testing::WithParamInterface<std::vector<uint8_t>> {
};

TEST_P(TurnsBackToTheAppliedOrientation, RestartTheEncoderAndTheStreamGoesOn) {
  std::atomic<size_t> turned_at{0};
  harness_.start_tablet([&](const std::vector<uint8_t>& record, size_t) {
    if (!is_video(record)) return;
    const size_t frames = harness_.video().size();
    if (frames == 3) {
      for (const uint8_t turns : GetParam()) input_.turn(turns);
      turned_at = frames;
    }
    // Frames of a later run (a frame already on its way may follow the turn).
    if (turned_at.load() != 0 && frames == turned_at.load() + 5) app::PAUSED.store(true);
  });
  harness_.start(settings_, input_.starter());
  const auto outcome = harness_.outcome();
  EXPECT_EQ(ended_error(outcome), std::nullopt);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(std::get<app::stream_outcome::Ended>(*outcome).ended_by_user);
  const auto log = log_messages();
  EXPECT_GE(count_of(log, "ffmpeg başladı"), 2u);
  EXPECT_GE(count_of(log, "ilk kare gönderildi"), 2u);
  // Whatever was rotated on the way, the screen ends where it was.
  const auto display = sim::display(settings_.screen.device_name);
  ASSERT_TRUE(display.has_value());
  EXPECT_EQ(display->width, WIDTH);
  EXPECT_EQ(display->height, HEIGHT);
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnsBackToTheAppliedOrientation,
                         testing::Values(std::vector<uint8_t>{0}, std::vector<uint8_t>{1, 0}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.size() == 1 ? "Repeated"
                                                                           : "ThereAndBack");
                         });

// A send error leaves the connection with part of a record out, maybe: the stream ends even
// with a rotation pending, and the screen is not turned.
TEST_F(StreamSim, AWriteErrorEndsTheStreamEvenWithARotationPending) {
  std::atomic<bool> broken{false};
  harness_.start_tablet([&](const std::vector<uint8_t>& record, size_t) {
    if (!is_video(record) || harness_.video().size() != 3 || broken.exchange(true)) return;
    input_.rotation()->store(1);  // pending, the encoder not killed
    (void)harness_.pc_socket().shutdown_both();
  });
  harness_.start(settings_, input_.starter());
  const auto error = ended_error(harness_.outcome());
  ASSERT_TRUE(broken.load());
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(rotations().empty());
  EXPECT_EQ(count_of(log_messages(), "ffmpeg başladı"), 1u);
  EXPECT_EQ(log_messages().back(), "yayın bitti: " + describe_error(*error));
}

// An encoder that starts and writes nothing is killed after FRAME_WAIT_LIMIT, and the stream
// ends as when its output ends.
TEST_F(StreamSim, AnEncoderWithoutAFrameIsKilledAtTheLimit) {
  sim::set_encoder_misbehaviour("silent");
  harness_.start_tablet();
  const platform::Instant before = platform::monotonic_now();
  harness_.start(settings_, input_.starter());
  // The clock moves on a second at a time, each step given a few of the watch's looks.
  std::optional<app::StreamOutcome> outcome;
  while (!(outcome = harness_.outcome_within(4 * app::FRAME_WATCH_INTERVAL))) {
    sim::advance_clock(std::chrono::seconds(1));
    ASSERT_LT(platform::monotonic_now() - before, 10 * app::FRAME_WAIT_LIMIT);
  }
  EXPECT_GE(platform::monotonic_now() - before, app::FRAME_WAIT_LIMIT);
  const auto error = ended_error(outcome);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::TimedOut);
  EXPECT_EQ(error->text, "ffmpeg 20 sn kare vermedi");
  EXPECT_FALSE(std::get<app::stream_outcome::Ended>(*outcome).ended_by_user);
  EXPECT_TRUE(harness_.video().empty());
  const auto log = log_messages();
  EXPECT_EQ(count_of(log, "ffmpeg 20 sn kare vermedi, durduruldu"), 1u);
  EXPECT_EQ(log.back(), "yayın bitti: TimedOut: ffmpeg 20 sn kare vermedi");
  EXPECT_TRUE(harness_.tablet().wait_end());
}

// Disconnect while the stream waits for a frame: the encoder is killed and the stream ends, with
// no time moved on.
TEST_F(StreamSim, PausedWhileWaitingForAFrameEndsTheStream) {
  sim::set_encoder_misbehaviour("silent");
  sim::on_process_start([](const platform::ProcessCommand&) { app::PAUSED.store(true); });
  harness_.start_tablet();
  const auto before = sim::virtual_clock_offset();
  harness_.start(settings_, input_.starter());
  const auto outcome = harness_.outcome();
  EXPECT_EQ(ended_error(outcome), std::nullopt);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(std::get<app::stream_outcome::Ended>(*outcome).ended_by_user);
  EXPECT_LT(sim::virtual_clock_offset() - before, app::FRAME_WAIT_LIMIT);  // none moved on
  EXPECT_EQ(log_messages().back(), "yayın bitti: hata yok");
  EXPECT_EQ(count_of(log_messages(), "ffmpeg 20 sn kare vermedi, durduruldu"), 0u);
  EXPECT_TRUE(harness_.tablet().wait_end());
}

TEST_F(StreamSim, PausedWithARotationPendingStillRotatesAndStartsOnce) {
  harness_.start_tablet([&](const std::vector<uint8_t>& record, size_t) {
    if (!is_video(record) || harness_.video().size() != 3) return;
    input_.rotation()->store(1);  // not killed: the run ends at its next frame for PAUSED
    app::PAUSED.store(true);
  });
  harness_.start(settings_, input_.starter());
  EXPECT_EQ(ended_error(harness_.outcome()), std::nullopt);
  EXPECT_EQ(rotations(), std::vector<uint32_t>{1});
  const auto log = log_messages();
  EXPECT_EQ(count_of(log, "ffmpeg başladı"), 2u);
  EXPECT_EQ(count_of(log, "ilk kare gönderildi"), 1u);  // the second run ends at its first frame
  // The flag is set on the tablet's side when the third frame arrives; a frame that the PC was
  // already sending by then may follow it.
  EXPECT_GE(harness_.video().size(), 3u);
}

TEST_F(StreamSim, AnFlvErrorEndsTheStreamWithIt) {
  sim::set_encoder_misbehaviour("broken");
  harness_.start_tablet();
  harness_.start(settings_, input_.starter());
  const auto error = ended_error(harness_.outcome());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::InvalidData);
  EXPECT_EQ(error->text, "FLV: NAL uzunluğu taşıyor");
  EXPECT_EQ(log_messages().back(), "yayın bitti: InvalidData: FLV: NAL uzunluğu taşıyor");
}

TEST_F(StreamSim, TheEncodersErrorOutputGoesToItsLog) {
  sim::set_encoder_misbehaviour("exit");
  harness_.start_tablet();
  harness_.start(settings_, input_.starter());
  const auto error = ended_error(harness_.outcome());
  ASSERT_TRUE(error.has_value());  // nothing at all came out: the header is missing
  EXPECT_EQ(error->kind, ErrorKind::UnexpectedEof);
  EXPECT_EQ(media::last_encoder_log_line(), "stand-in encoder: told to exit at once");
}

TEST_F(StreamSim, AnEncoderThatCannotStartEndsTheStreamAtOnce) {
  sim::fail_calls(sim::START_PROCESS_CALL, ENOENT);
  harness_.start_tablet();
  harness_.start(settings_, input_.starter());
  const auto outcome = harness_.outcome();
  ASSERT_TRUE(outcome.has_value());
  const auto* not_started = std::get_if<app::stream_outcome::EncoderNotStarted>(&*outcome);
  ASSERT_NE(not_started, nullptr);
  EXPECT_EQ(not_started->error.text, platform::os_error(ENOENT).text);
  EXPECT_TRUE(harness_.tablet().wait_end());  // the connection was shut down
  for (const auto& line : log_messages()) EXPECT_FALSE(line.starts_with("yayın bitti")) << line;
}

// Without a duplicate of the socket, or without a thread for it, there is no input side; the
// video goes on, and the log says why.
class StreamWithoutInputSide : public StreamSim,
                               public testing::WithParamInterface<std::string_view> {};

TEST_P(StreamWithoutInputSide, StreamsAnyway) {
  sim::fail_calls(GetParam(), EMFILE);
  sim::set_encoder_misbehaviour("frames:5");
  harness_.start_tablet();
  harness_.start(settings_, GetParam() == sim::THREAD_START_CALL
                                ? app::InputStarter(app::start_input_thread)
                                : input_.starter());
  EXPECT_EQ(ended_error(harness_.outcome()), std::nullopt);
  EXPECT_EQ(harness_.video().size(), 5u);
  EXPECT_EQ(input_.starts(), 0);
  const std::string why =
      std::string(GetParam() == sim::THREAD_START_CALL ? "girdi iş parçacığı başlatılamadı"
                                                       : "soket çoğaltılamadı") +
      ", tabletten girdi alınmayacak: " + platform::os_error(EMFILE).text;
  EXPECT_EQ(count_of(log_messages(), why), 1u);
  sim::fail_calls(GetParam(), 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, StreamWithoutInputSide,
                         testing::Values(sim::SOCKET_DUPLICATE_CALL, sim::THREAD_START_CALL),
                         [](const auto& param_info) {
                           return std::string(param_info.param == sim::THREAD_START_CALL
                                                  ? "ThreadStart"
                                                  : "SocketDuplicate");
                         });

TEST(IdleState, ComparesTheTicksWithWrapAround) {
  struct Case {
    uint32_t now;
    uint32_t last;
    bool fails;
    bool idle;
  };
  const Case cases[] = {
      {700000, 100000, false, true},                  // exactly 600000 ms
      {700000, 100001, false, false},                 // one ms short
      {1000, uint32_t{1000} - 600000u, false, true},  // the tick count wrapped since the last input
      {1000, 2000, false, true},  // the last input "after" now: a wrap of almost 2^32
      {700000, 0, true, false},   // GetLastInputInfo failing counts as activity
  };
  for (const auto& c : cases) {
    sim::set_tick_count(c.now);
    sim::set_last_input_tick(c.last);
    sim::set_last_input_fails(c.fails);
    EXPECT_EQ(app::user_is_idle(), c.idle) << c.now << " " << c.last;
  }
  sim::set_last_input_tick(std::nullopt);
  sim::set_last_input_fails(false);
}

}  // namespace
}  // namespace ovelt

// The stream with the encoder that the program finds next to itself (the stand-in of each
// build), the real process, pipe and job calls, and the tablet's end on loopback.
#include <gtest/gtest.h>

#include "stream_fixture.h"
#include "support/h264.h"

namespace ovelt {

using namespace ovelt::testkit;

namespace {

app::StreamSettings settings() {
  app::StreamSettings s;
  s.screen = screen::VirtualScreen{"\\\\.\\DISPLAY9", 0, 0, 0x8086};
  s.width = 640;
  s.height = 480;
  s.fps = 30;
  s.encoder = media::Encoder::Qsv;
  s.bitrate = "1M";
  s.encoder_path = encoder_beside_test();
  return s;
}

class Stream : public testing::Test {
 protected:
  void TearDown() override { app::PAUSED.store(false); }

  testkit::TempDir appdata_;
  testkit::ScopedEnv appdata_env_{"APPDATA", appdata_.path()};
  InputSide input_;
};

TEST_F(Stream, TheEncoderBesideTheProgramIsFound) { EXPECT_NE(encoder_beside_test(), "ffmpeg"); }

TEST_F(Stream, FramesUntilTheEncoderEnds) {
  testkit::ScopedEnv told("OVELT_ENCODER_MISBEHAVE", "frames:10");
  StreamHarness harness;
  harness.start_tablet();
  harness.start(settings(), input_.starter());
  EXPECT_EQ(ended_error(harness.outcome()), std::nullopt);
  ASSERT_TRUE(harness.tablet().wait_end());
  const auto video = harness.video();
  ASSERT_EQ(video.size(), 10u);
  EXPECT_EQ(nal_types(video.front()).front(), 7);  // a key frame with its SPS first
  EXPECT_EQ(harness.shared().frames_sent.load(), 10u);
  const auto log = log_messages();
  EXPECT_EQ(count_of(log, "ffmpeg başladı"), 1u);
  EXPECT_EQ(count_of(log, "ilk kare gönderildi"), 1u);
  EXPECT_EQ(log.back(), "yayın bitti: hata yok");
}

TEST_F(Stream, PausedEndsTheStreamAndTheEncoder) {
  StreamHarness harness;
  harness.start_tablet([&](const std::vector<uint8_t>& record, size_t) {
    if (is_video(record) && harness.video().size() == 5) app::PAUSED.store(true);
  });
  harness.start(settings(), input_.starter());
  EXPECT_EQ(ended_error(harness.outcome()), std::nullopt);
  ASSERT_TRUE(harness.tablet().wait_end());
  EXPECT_EQ(harness.video().size(), 5u);  // the frame read after the pause is dropped
  EXPECT_FALSE(input_.slot()->process.has_value());
}

TEST_F(Stream, AnEncoderWithNoOutputEndsWithTheMissingHeader) {
  testkit::ScopedEnv told("OVELT_ENCODER_MISBEHAVE", "exit");
  StreamHarness harness;
  harness.start_tablet();
  harness.start(settings(), input_.starter());
  const auto error = ended_error(harness.outcome());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::UnexpectedEof);
  EXPECT_EQ(media::last_encoder_log_line(), "stand-in encoder: told to exit at once");
}

TEST_F(Stream, AProgramThatCannotRunIsNotStarted) {
  StreamHarness harness;
  auto s = settings();
  s.encoder_path = platform::join_path(appdata_.path(), "no-such-encoder.exe");
  harness.start_tablet();
  harness.start(s, input_.starter());
  const auto outcome = harness.outcome();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(std::holds_alternative<app::stream_outcome::EncoderNotStarted>(*outcome));
  EXPECT_TRUE(harness.tablet().wait_end());
}

}  // namespace
}  // namespace ovelt

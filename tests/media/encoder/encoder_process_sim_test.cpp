// The encoder process with the simulated desktop's stand-in encoder, which takes the real
// command line and writes real H.264 in FLV.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "encoder/encoder_process.h"
#include "flv/flv_reader.h"
#include "platform/files.h"
#include "platform/system.h"
#include "settings/settings_dir.h"
#include "sim/sim_files.h"
#include "support/h264.h"
#include "support/result_assertions.h"
#include "support/run_process.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::media;

namespace {

using testkit::nal_types;

std::string sim_encoder() {
  return platform::join_path(testkit::build_folder(), "tools/sim-encoder/sim-encoder");
}

// A settings folder and a simulated desktop folder of the test's own.
class EncoderFixture : public testing::Test {
 protected:
  EncoderFixture()
      : appdata_("APPDATA", dir_.file("appdata")), sim_dir_("OVELT_SIM_DIR", dir_.file("sim")) {
    EXPECT_TRUE(platform::create_directories(dir_.file("sim")));
  }
  // A line is two index numbers, then width and height. The two indexes are those passed to
  // build_encoder_command after the encoder: "1 0 640 480" is captured with 1, 0.
  void set_outputs(const std::string& lines) {
    testkit::write_whole_file(dir_.file("sim/outputs.txt"), lines);
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  // Must stay the first member: the two variables below take their paths from it during
  // construction, and are destroyed before it.
  testkit::TempDir dir_;
  testkit::ScopedEnv appdata_;
  testkit::ScopedEnv sim_dir_;
};

bool has(const std::vector<int>& types, int type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

struct Probe {
  std::string size;
  std::string frames;
};

// Width x height and the number of decoded frames of an Annex B stream.
Probe probe(const std::string& path) {
  // -count_frames makes ffprobe decode the stream, so the count covers frames that really decode
  // and not just packets.
  const auto finished = testkit::run_process(
      {"/usr/bin/ffprobe",
       {"-v", "error", "-f", "h264", "-count_frames", "-select_streams", "v:0", "-show_entries",
        "stream=width,height,nb_read_frames", "-of", "csv=p=0:s=x", path}});
  if (!finished) return {};
  // "width x height x frames" and a line feed.
  const std::string& out = finished->output;
  // The last 'x' is the one before the frame count, since the size holds an 'x' too. For
  // "640x480x51" and a line feed, last is 7, the size is "640x480" and the two characters from 8
  // are "51".
  const size_t last = out.rfind('x');
  if (last == std::string::npos) return {};
  return Probe{out.substr(0, last), out.substr(last + 1, out.find('\n') - last - 1)};
}

TEST_F(EncoderFixture, EveryEncodersCommandLineStreamsUntilKilled) {
  set_outputs("0 0 1920 1080\n0 1 320 240\n");
  for (const Encoder encoder : {Encoder::Nvenc, Encoder::Amf, Encoder::Qsv, Encoder::Mf}) {
    SCOPED_TRACE(std::string(encoder_name(encoder)));
    const auto command = build_encoder_command(sim_encoder(), encoder, 0, 1, 30, "300k");
    auto started = start_encoder_process(command, open_encoder_log());
    // Only the output pipe moves into the reader; the process stays in started, to be killed and
    // waited for.
    ASSERT_OK(started);
    FlvReader reader(std::move(started->output));
    for (int i = 0; i < 3; ++i) {
      auto frame = next_frame(reader);
      ASSERT_OK(frame);
      ASSERT_TRUE(*frame);
      const auto types = nal_types(**frame);
      ASSERT_FALSE(types.empty());
      // FLV carries H.264 units with length prefixes, so a start code here shows that the frame
      // was turned into Annex B.
      EXPECT_EQ(std::vector<uint8_t>((*frame)->begin(), (*frame)->begin() + 4),
                (std::vector<uint8_t>{0, 0, 0, 1}));
      if (i == 0) {
        // Types 7 and 8 are the parameter sets and 5 is a key picture: a decoder can start from
        // the first frame alone.
        EXPECT_TRUE(has(types, 7) && has(types, 8) && has(types, 5));
      }
    }
    started->process.kill();
    // What was written before the kill is read to its end; then the stream ends cleanly.
    while (true) {
      auto frame = next_frame(reader);
      ASSERT_OK(frame);
      // The end of the stream is a successful result without a frame. A kill must lead here and
      // not to a read error.
      if (!*frame) break;
    }
    EXPECT_TRUE(started->process.wait());
    started->process.close();
    // An accepted command line leaves nothing in the log, even when the process was killed.
    EXPECT_EQ(last_encoder_log_line(), std::nullopt);
  }
}

TEST_F(EncoderFixture, CapturesTheOutputsSizeAtTheRateAndKeyFrameInterval) {
  set_outputs("0 0 1920 1080\n1 0 640 480\n");
  constexpr int FPS = 25;
  const auto command = build_encoder_command(sim_encoder(), Encoder::Qsv, 1, 0, FPS, "500k");
  auto started = start_encoder_process(command, open_encoder_log());
  ASSERT_OK(started);
  FlvReader reader(std::move(started->output));
  std::string stream;
  std::vector<int> key_frames;
  // The bound is inclusive: frames 0 to 50 are 51 frames, which takes in the second key frame at 2
  // * 25 = 50.
  for (int i = 0; i <= 2 * FPS; ++i) {
    auto frame = next_frame(reader);
    ASSERT_TRUE(frame && *frame);
    if (has(nal_types(**frame), 5)) key_frames.push_back(i);
    stream.append((*frame)->begin(), (*frame)->end());
  }
  started->process.kill();
  (void)started->process.wait();
  EXPECT_EQ(key_frames, (std::vector<int>{0, 2 * FPS}));
  testkit::write_whole_file(file("units.h264"), stream);
  const Probe result = probe(file("units.h264"));
  EXPECT_EQ(result.size, "640x480");
  EXPECT_EQ(result.frames, std::to_string(2 * FPS + 1));
}

TEST_F(EncoderFixture, WithoutOutputsFileTheCaptureIs1280x800) {
  const auto command = build_encoder_command(sim_encoder(), Encoder::Mf, 0, 0, 60, "2M");
  auto started = start_encoder_process(command, open_encoder_log());
  ASSERT_OK(started);
  FlvReader reader(std::move(started->output));
  auto frame = next_frame(reader);
  ASSERT_TRUE(frame && *frame);
  started->process.kill();
  (void)started->process.wait();
  // One frame is enough for the size, because the first one carries the parameter sets.
  testkit::write_whole_file(file("one.h264"), std::string((*frame)->begin(), (*frame)->end()));
  EXPECT_EQ(probe(file("one.h264")).size, "1280x800");
}

TEST_F(EncoderFixture, StopsWhenItsOutputIsClosed) {
  set_outputs("0 0 320 240\n");
  auto started = start_encoder_process(
      build_encoder_command(sim_encoder(), Encoder::Amf, 0, 0, 30, "300k"), open_encoder_log());
  ASSERT_OK(started);
  {
    // The reader owns the pipe's reading end, and the inner scope closes it before the wait below.
    // With the reader still alive, the encoder would have no reason to stop.
    FlvReader reader(std::move(started->output));
    auto frame = next_frame(reader);
    ASSERT_TRUE(frame && *frame);
  }
  // No kill: the encoder ends by itself once nobody reads its output.
  EXPECT_TRUE(started->process.wait());
}

TEST_F(EncoderFixture, RejectsOtherCommandLinesAsFfmpegWould) {
  set_outputs("0 0 320 240\n");
  const auto good = build_encoder_command(sim_encoder(), Encoder::Nvenc, 0, 0, 30, "300k");
  // Works on a copy of the good command, so a case differs from an accepted one only by its own
  // change.
  auto with = [&](auto change) {
    auto command = good;
    change(command.arguments);
    return command;
  };
  using Args = std::vector<std::string>;
  // Arguments are picked by position, from the front or from the end, so a change to the argument
  // order in build_encoder_command must be followed here. At 30 frames a second the accepted "-g"
  // is 60, which is why 120 fails.
  const platform::ProcessCommand cases[] = {
      {sim_encoder(), {}},
      with([](Args& a) { a.push_back("extra"); }),
      with([](Args& a) { a.pop_back(); }),
      with([](Args& a) { a[4] = "d3d11va=d:01"; }),
      with([](Args& a) { a[4] = "d3d11va=d:x"; }),
      with([](Args& a) { a[8] += ",hwdownload,format=bgra,format=nv12"; }),
      with([](Args& a) { a[10] = "h264_amf"; }),
      with([](Args& a) { a[a.size() - 9] = "120"; }),  // "-g" not twice the frame rate
      with([](Args& a) { a[a.size() - 13] = "2"; }),   // B-frames
      with([](Args& a) { a[a.size() - 1] = "pipe:2"; }),
      // An output the simulated desktop does not have.
      build_encoder_command(sim_encoder(), Encoder::Nvenc, 0, 5, 30, "300k"),
  };
  for (const auto& command : cases) {
    std::string line;
    for (const auto& a : command.arguments) line += a + " ";
    SCOPED_TRACE(line);
    auto started = start_encoder_process(command, open_encoder_log());
    // Starting succeeds even for a bad command line, since the program does run. The refusal shows
    // later, as an output that ends before any frame, and as exit code 1.
    ASSERT_OK(started);
    FlvReader reader(std::move(started->output));
    auto frame = next_frame(reader);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().kind, ErrorKind::UnexpectedEof);
    EXPECT_EQ(started->process.wait(), std::optional<uint32_t>(1));
    started->process.close();
    const auto log = testkit::read_whole_file(platform::join_path(settings_dir(), "ffmpeg.log"));
    ASSERT_TRUE(log);
    // All cases share one settings folder, so a count of one line also shows that open_encoder_log
    // begins an empty log for each run.
    EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 1) << *log;
    EXPECT_FALSE(last_encoder_log_line().value_or("").empty());
  }
}

// Sets its own APPDATA rather than using the fixture, whose folder is a path of the host. The
// process id in the name keeps test processes running side by side apart.
TEST(EncoderLogSim, ADriveFormSettingsFolderHoldsTheLogTheEncoderWrites) {
  // A Windows-form APPDATA: the log that the encoder writes is the one that is read back.
  const std::string appdata = "C:\\ovelt-test-" + std::to_string(::getpid()) + "\\AppData\\Roaming";
  testkit::ScopedEnv env("APPDATA", appdata);
  auto log = open_encoder_log();
  ASSERT_TRUE(log);
  // The child program is expected in the same folder as the test program.
  const std::string child = platform::join_path(
      platform::parent_folder(platform::executable_path().value_or("")), "ovelt-test-child");
  auto started = start_encoder_process({child, {"output", "", "Unknown encoder"}}, std::move(log));
  ASSERT_OK(started);
  EXPECT_EQ(started->process.wait(), std::optional<uint32_t>(0));
  started->process.close();
  EXPECT_EQ(last_encoder_log_line(), "Unknown encoder");
  // With an error code, remove_all does not throw, so a failed clean-up does not fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(sim::host_path("C:\\ovelt-test-" + std::to_string(::getpid())),
                              ignored);
}

}  // namespace
}  // namespace ovelt

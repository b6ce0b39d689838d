// The reader over real FLV from the system's ffmpeg and libx264, read from its pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flv/flv_reader.h"
#include "platform/process.h"
#include "support/h264.h"
#include "support/result_assertions.h"
#include "support/run_process.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::media;

namespace {

using testkit::nal_types;

constexpr const char* FFMPEG = "/usr/bin/ffmpeg";
constexpr const char* FFPROBE = "/usr/bin/ffprobe";

// EXPECT_TRUE records a failure but goes on, so a program that could not be run yields "" and the
// caller's comparison fails as well.
std::string run_for_output(const platform::ProcessCommand& command) {
  const auto finished = testkit::run_process(command);
  EXPECT_TRUE(finished && finished->exit_code == 0);
  return finished ? finished->output : "";
}

struct Encoding {
  const char* name;
  // Inputs and codec options are kept apart because ffmpeg applies options to the next file named:
  // every input must come before the options for the output.
  std::vector<std::string> extra_inputs;
  std::vector<std::string> codec_options;
};

TEST(FlvFromFfmpeg, EveryFrameDecodes) {
  // The test source runs for 2.4 seconds at 25 frames a second, which makes 60 frames.
  constexpr int FRAMES = 60;
  const Encoding encodings[] = {
      {"low delay with audio between the frames",
       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2.4"},
       {"-bf", "0", "-g", "12", "-tune", "zerolatency", "-c:a", "aac"}},
      {"B-frames and a longer key-frame interval", {}, {"-bf", "3", "-g", "25"}},
  };
  for (const auto& encoding : encodings) {
    SCOPED_TRACE(encoding.name);
    platform::ProcessCommand command{FFMPEG,
                                     {"-hide_banner", "-loglevel", "error", "-nostdin", "-f",
                                      "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2.4"}};
    for (const auto& a : encoding.extra_inputs) command.arguments.push_back(a);
    for (const auto& a : {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                          "-flush_packets", "1"}) {
      command.arguments.push_back(a);
    }
    for (const auto& a : encoding.codec_options) command.arguments.push_back(a);
    for (const auto& a : {"-f", "flv", "pipe:1"}) command.arguments.push_back(a);

    auto started = platform::start_process(command, nullptr);
    ASSERT_OK(started);
    // The reader takes over the output pipe; started keeps the process, whose exit code is checked
    // after the loop.
    FlvReader reader(std::move(started->output));
    std::string stream;
    int units = 0;
    int key_frames = 0;
    while (true) {
      auto frame = next_frame(reader);
      ASSERT_OK(frame);
      // A result without a frame is the regular end of the stream; errors have already stopped the
      // test in the line above.
      if (!*frame) break;
      const auto& unit = **frame;
      ++units;
      // Four bytes of start code and at least the one byte that holds the NAL type.
      ASSERT_GE(unit.size(), 5u);
      EXPECT_EQ(std::vector<uint8_t>(unit.begin(), unit.begin() + 4),
                (std::vector<uint8_t>{0, 0, 0, 1}));
      const auto types = nal_types(unit);
      bool idr = false, sps = false, pps = false;
      // Both flags are updated after the type 5 check, so an SPS or PPS counts only if it stands
      // before the IDR slice in the same unit.
      for (const int type : types) {
        if (type == 5) {
          idr = true;
          EXPECT_TRUE(sps && pps) << "key frame " << units << " without SPS and PPS in front";
        }
        sps = sps || type == 7;
        pps = pps || type == 8;
      }
      if (idr) ++key_frames;
      stream.append(unit.begin(), unit.end());
    }
    // 99 stands in for a missing exit code, so that it can't pass as success.
    EXPECT_EQ(started->process.wait().value_or(99), 0u);
    EXPECT_EQ(units, FRAMES);
    // With -g 25, key frames fall on frames 0, 25 and 50, which is the lower bound of 3; -g 12
    // gives at least five.
    EXPECT_GE(key_frames, 3);

    testkit::TempDir dir;
    const std::string path = dir.file("units.h264");
    // Units that begin with start codes can simply be joined: the result is a raw H.264 stream.
    testkit::write_whole_file(path, stream);
    // With -count_frames ffprobe decodes the stream and counts the frames it gets, so a damaged
    // unit shows up here. The csv=p=0 format prints the bare number and a line feed.
    const std::string count =
        run_for_output({FFPROBE,
                        {"-v", "error", "-f", "h264", "-count_frames", "-select_streams", "v:0",
                         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path}});
    EXPECT_EQ(count, std::to_string(FRAMES) + "\n");
  }
}

}  // namespace
}  // namespace ovelt

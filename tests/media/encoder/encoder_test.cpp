/*
 * Checks how an encoder is chosen and how the ffmpeg command line for it is built. Choosing
 * depends on a force flag, the OVELT_ENC variable and the adapter's vendor number, in that order
 * of precedence. The command tests compare the complete argument list in order, since ffmpeg's
 * options depend on their position. No process is started here.
 */
#include "encoder/encoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::media;

namespace {

TEST(ChooseEncoder, ForcedMfThenEnvironmentThenVendor) {
  struct Case {
    bool mf_forced;
    std::optional<std::string> env;
    uint32_t vendor;
    Encoder expected;
  };
  // The variable counts only on an exact match: "NVENC", "nvenc " and " qsv" are ignored, and the
  // vendor decides as if it were unset. The vendor is compared as a full 32-bit number, so
  // 0x10DE0000 does not match 0x10DE and falls to Mf, like any other vendor without a row of its
  // own. The last three rows show that the flag beats both.
  const Case cases[] = {
      {false, std::nullopt, 0x10DE, Encoder::Nvenc},
      {false, std::nullopt, 0x1002, Encoder::Amf},
      {false, std::nullopt, 0x8086, Encoder::Qsv},
      {false, std::nullopt, 0, Encoder::Mf},
      {false, std::nullopt, 0x1414, Encoder::Mf},
      {false, std::nullopt, 0x10DE0000, Encoder::Mf},
      {false, "nvenc", 0x8086, Encoder::Nvenc},
      {false, "amf", 0x10DE, Encoder::Amf},
      {false, "qsv", 0, Encoder::Qsv},
      {false, "mf", 0x10DE, Encoder::Mf},
      {false, "NVENC", 0x8086, Encoder::Qsv},
      {false, "nvenc ", 0x1002, Encoder::Amf},
      {false, " qsv", 0x10DE, Encoder::Nvenc},
      {false, "", 0x10DE, Encoder::Nvenc},
      {false, "x264", 0x1002, Encoder::Amf},
      {true, std::nullopt, 0x10DE, Encoder::Mf},
      {true, "nvenc", 0x10DE, Encoder::Mf},
      {true, "amf", 0x8086, Encoder::Mf},
  };
  for (const auto& c : cases) {
    // Set anew for each row and undone at the end of the pass, so no row sees the variable of the
    // one before.
    testkit::ScopedEnv env("OVELT_ENC", c.env);
    EXPECT_EQ(choose_encoder(c.mf_forced, c.vendor), c.expected)
        << c.mf_forced << " " << c.env.value_or("(unset)") << " " << c.vendor;
  }
}

TEST(EncoderName, VariantNames) {
  EXPECT_EQ(encoder_name(Encoder::Nvenc), "Nvenc");
  EXPECT_EQ(encoder_name(Encoder::Amf), "Amf");
  EXPECT_EQ(encoder_name(Encoder::Qsv), "Qsv");
  EXPECT_EQ(encoder_name(Encoder::Mf), "Mf");
}

// Splits at every single space, so two spaces in a row would give an empty word, and a trailing
// space gives none. The expected lists below therefore work only while no argument contains a
// space itself.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(BuildEncoderCommand, ArgumentListPerEncoder) {
  struct Case {
    Encoder encoder;
    uint32_t adapter, output, fps;
    const char* bitrate;
    const char* arguments;
  };
  // The -g value is twice the frame rate: 60 gives 120 and 24 gives 48. Nvenc's filter ends at
  // ddagrab, while the other three download the frame and convert it to nv12. Adapter 4294967295
  // must be printed as unsigned, not as -1. In the last row 2 * 2147483649 is 4294967298, which
  // leaves 2 after the wrap at 4294967296.
  const Case cases[] = {
      {Encoder::Amf, 0, 1, 60, "15M",
       "-hide_banner -loglevel error -init_hw_device d3d11va=d:0 -filter_hw_device d "
       "-filter_complex ddagrab=output_idx=1:framerate=60,hwdownload,format=bgra,format=nv12 "
       "-c:v h264_amf -usage ultralowlatency -quality speed -rc cbr -bf 0 -b:v 15M -g 120 -f flv "
       "-flush_packets 1 pipe:1"},
      {Encoder::Nvenc, 1, 0, 30, "15M",
       "-hide_banner -loglevel error -init_hw_device d3d11va=d:1 -filter_hw_device d "
       "-filter_complex ddagrab=output_idx=0:framerate=30 -c:v h264_nvenc -preset p1 -tune ull "
       "-zerolatency 1 -rc cbr -profile:v high -bf 0 -b:v 15M -g 60 -f flv -flush_packets 1 "
       "pipe:1"},
      {Encoder::Qsv, 2, 3, 24, "8000k",
       "-hide_banner -loglevel error -init_hw_device d3d11va=d:2 -filter_hw_device d "
       "-filter_complex ddagrab=output_idx=3:framerate=24,hwdownload,format=bgra,format=nv12 "
       "-c:v h264_qsv -preset veryfast -async_depth 1 -bf 0 -b:v 8000k -g 48 -f flv "
       "-flush_packets 1 pipe:1"},
      {Encoder::Mf, 4294967295u, 10, 15, "15M",
       "-hide_banner -loglevel error -init_hw_device d3d11va=d:4294967295 -filter_hw_device d "
       "-filter_complex ddagrab=output_idx=10:framerate=15,hwdownload,format=bgra,format=nv12 "
       "-c:v h264_mf -hw_encoding 1 -scenario display_remoting -rate_control cbr -bf 0 -b:v 15M "
       "-g 30 -f flv -flush_packets 1 pipe:1"},
      // Twice the frame rate wraps around in 32 bits.
      {Encoder::Nvenc, 0, 0, 2147483649u, "15M",
       "-hide_banner -loglevel error -init_hw_device d3d11va=d:0 -filter_hw_device d "
       "-filter_complex ddagrab=output_idx=0:framerate=2147483649 -c:v h264_nvenc -preset p1 "
       "-tune ull -zerolatency 1 -rc cbr -profile:v high -bf 0 -b:v 15M -g 2 -f flv "
       "-flush_packets 1 pipe:1"},
  };
  for (const auto& c : cases) {
    const auto command = build_encoder_command("C:\\Ovelt\\ffmpeg.exe", c.encoder, c.adapter,
                                               c.output, c.fps, c.bitrate);
    EXPECT_EQ(command.program, "C:\\Ovelt\\ffmpeg.exe");
    EXPECT_EQ(command.arguments, words(c.arguments)) << encoder_name(c.encoder);
  }
}

TEST(BuildEncoderCommand, BitrateTextIsOneArgumentAsTyped) {
  // Spaces, quotes, a trailing backslash and text that looks like an option must all arrive
  // unchanged as one list element. Even the empty text keeps its place.
  for (const char* bitrate : {"", "15 M", "\"15M\"", "-f null", "1M\\", "ünï"}) {
    const auto command = build_encoder_command("ffmpeg", Encoder::Mf, 0, 0, 60, bitrate);
    const auto& args = command.arguments;
    // Mf's list has 28 entries with the bitrate value at index 20. If "15 M" were split, the size
    // would be 29 and "-g" would move to 22; if "" were dropped, "-g" would move to 20.
    ASSERT_EQ(args.size(), 28u);
    EXPECT_EQ(args[19], "-b:v");
    EXPECT_EQ(args[20], bitrate);
    EXPECT_EQ(args[21], "-g");
  }
}

}  // namespace
}  // namespace ovelt

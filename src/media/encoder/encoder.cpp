/*
 * Chooses an H.264 encoder and builds the ffmpeg command that captures one desktop output and
 * writes the encoded stream to standard output. What differs between encoders sits in one table,
 * from which the name, the environment override and the command are all read; choose_encoder
 * yields the Encoder value that build_encoder_command then takes.
 */
#include "encoder/encoder.h"

#include <array>
#include <string>
#include <vector>

#include "platform/system.h"

namespace ovelt::media {
namespace {

struct EncoderTraits {
  Encoder encoder;
  std::string_view name;
  std::string_view env_value;
  std::vector<std::string_view> codec_arguments;
  std::string_view filter_suffix;
};

// System memory NV12 for the encoders that cannot take the captured GPU frames directly.
constexpr std::string_view DOWNLOAD_SUFFIX = ",hwdownload,format=bgra,format=nv12";

// The entries must stand in the order of the Encoder values, because traits() uses the value as an
// index. A new encoder needs its entry at the matching position and a larger array size.
const std::array<EncoderTraits, 4>& encoder_table() {
  static const std::array<EncoderTraits, 4> table = {{
      {Encoder::Nvenc,
       "Nvenc",
       "nvenc",
       {"h264_nvenc", "-preset", "p1", "-tune", "ull", "-zerolatency", "1", "-rc", "cbr",
        "-profile:v", "high"},
       ""},
      {Encoder::Amf,
       "Amf",
       "amf",
       {"h264_amf", "-usage", "ultralowlatency", "-quality", "speed", "-rc", "cbr"},
       DOWNLOAD_SUFFIX},
      {Encoder::Qsv,
       "Qsv",
       "qsv",
       {"h264_qsv", "-preset", "veryfast", "-async_depth", "1"},
       DOWNLOAD_SUFFIX},
      {Encoder::Mf,
       "Mf",
       "mf",
       {"h264_mf", "-hw_encoding", "1", "-scenario", "display_remoting", "-rate_control", "cbr"},
       DOWNLOAD_SUFFIX},
  }};
  return table;
}

const EncoderTraits& traits(Encoder encoder) {
  return encoder_table()[static_cast<size_t>(encoder)];
}

}  // namespace

std::string_view encoder_name(Encoder encoder) { return traits(encoder).name; }

Encoder choose_encoder(bool mf_forced, uint32_t vendor_id) {
  if (mf_forced) return Encoder::Mf;
  // The override beats the vendor but not mf_forced. It has to match exactly: "nvenc" works, while
  // "NVENC" or an unknown word falls through to the choice by vendor.
  if (const auto forced = platform::env_var("OVELT_ENC")) {
    for (const auto& entry : encoder_table()) {
      if (*forced == entry.env_value) return entry.encoder;
    }
  }
  switch (vendor_id) {
    case 0x10DE: return Encoder::Nvenc;
    case 0x1002: return Encoder::Amf;
    case 0x8086: return Encoder::Qsv;
    default: return Encoder::Mf;
  }
}

platform::ProcessCommand build_encoder_command(std::string_view encoder_path, Encoder encoder,
                                               uint32_t adapter_index, uint32_t output_index,
                                               uint32_t fps, std::string_view bitrate) {
  const EncoderTraits& entry = traits(encoder);
  platform::ProcessCommand command;
  command.program = std::string(encoder_path);
  auto& args = command.arguments;
  // The device is created under the name d and handed to the filters by that name, so both places
  // must agree. For output 1 at 60 fps the filter begins "ddagrab=output_idx=1:framerate=60", and
  // the encoder's suffix follows directly.
  args = {"-hide_banner",
          "-loglevel",
          "error",
          "-init_hw_device",
          "d3d11va=d:" + std::to_string(adapter_index),
          "-filter_hw_device",
          "d",
          "-filter_complex",
          "ddagrab=output_idx=" + std::to_string(output_index) +
              ":framerate=" + std::to_string(fps) + std::string(entry.filter_suffix),
          "-c:v"};
  // The first entry is the codec name, which has to come right after "-c:v".
  for (const auto argument : entry.codec_arguments) args.emplace_back(argument);
  // Twice the frame rate in unsigned 32-bit arithmetic.
  const uint32_t key_frame_interval = fps * 2u;
  // At 60 fps the interval is 120 frames, so key frames are at most two seconds apart. B-frames
  // are off because they make the encoder wait for later frames, and each packet is flushed at
  // once.
  args.insert(args.end(),
              {"-bf", "0", "-b:v", std::string(bitrate), "-g", std::to_string(key_frame_interval),
               "-f", "flv", "-flush_packets", "1", "pipe:1"});
  return command;
}

}  // namespace ovelt::media

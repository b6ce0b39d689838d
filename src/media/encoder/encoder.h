// The H.264 encoder of ffmpeg that a connection uses, and the command line that runs it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/process.h"

namespace ovelt::media {

enum class Encoder : uint8_t { Nvenc = 0, Amf = 1, Qsv = 2, Mf = 3 };

// "Nvenc", "Amf", "Qsv" or "Mf", as log lines name it.
std::string_view encoder_name(Encoder encoder);

// Mf when mf_forced is set; else the encoder that OVELT_ENC names exactly ("nvenc", "amf",
// "qsv", "mf"); else the one of the graphics adapter's PCI vendor, Mf for any vendor
// without its own.
Encoder choose_encoder(bool mf_forced, uint32_t vendor_id);

// The encoder program and its arguments: ddagrab capture of the output on the adapter at
// the frame rate, the encoder's low-delay settings, no B-frames, the bitrate text as given,
// a key frame every two seconds of frames, FLV flushed per packet to standard output.
platform::ProcessCommand build_encoder_command(std::string_view encoder_path, Encoder encoder,
                                               uint32_t adapter_index, uint32_t output_index,
                                               uint32_t fps, std::string_view bitrate);

}  // namespace ovelt::media

// What the two stand-in encoders share: the command line they accept (exactly the one the
// program builds) and the ways a test tells them to misbehave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/encoder.h"

namespace ovelt::standin {

struct Capture {
  media::Encoder encoder = media::Encoder::Mf;
  uint32_t adapter = 0;
  uint32_t output = 0;
  uint32_t fps = 0;
  std::string bitrate;
};

// The values of the arguments (without the program) when they are exactly what
// build_encoder_command makes for some encoder.
std::optional<Capture> match_arguments(const std::vector<std::string>& args);

// The error line, as ffmpeg would word it, for arguments that no encoder's command line has.
std::string mismatch_message(const std::vector<std::string>& args);

// A test's word for the stand-in, from the environment variable OVELT_ENCODER_MISBEHAVE (or,
// in the simulated build, the simulated desktop):
//   exit      an error line on standard error and exit code 1 at once, nothing written
//   silent    nothing written, waits until it is killed
//   broken    an FLV header and one video tag whose NAL length runs past its data, then exit
//   frames:N  N frames after the sequence header, then exit code 0
struct Misbehaviour {
  enum class Kind { None, Exit, Silent, Broken, Frames } kind = Kind::None;
  uint32_t frames = 0;
};
inline constexpr std::string_view MISBEHAVE_VARIABLE = "OVELT_ENCODER_MISBEHAVE";

// Nothing for a word that is none of the above.
std::optional<Misbehaviour> parse_misbehaviour(std::string_view word);

// The error line of the exit misbehaviour.
inline constexpr std::string_view EXIT_MESSAGE = "stand-in encoder: told to exit at once";

// What the broken misbehaviour writes.
std::vector<uint8_t> broken_flv();

}  // namespace ovelt::standin

// sim-encoder: the encoder of the simulated desktop.
//
// It accepts exactly the arguments that build_encoder_command makes, for any encoder, and
// answers anything else as ffmpeg does: one error line on standard error and exit code 1.
// Then it becomes /usr/bin/ffmpeg (exec, so that nothing outlives a kill of this process),
// which encodes a moving test picture of the simulated output's size with libx264 at the
// frame rate, bitrate and key-frame interval of the arguments, with no B-frames, for low
// delay, as FLV flushed per packet to standard output.
//
// The simulated desktop writes the sizes of its outputs to $OVELT_SIM_DIR/outputs.txt, one
// "<adapter_index> <output_index> <width> <height>" per line. Without that file the capture
// is 1280x800.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/encoder.h"
#include "util/parse.h"

using namespace ovelt::media;

namespace {

using ovelt::media::Encoder;

constexpr const char* FFMPEG = "/usr/bin/ffmpeg";

struct Capture {
  uint32_t adapter = 0;
  uint32_t output = 0;
  uint32_t fps = 0;
  std::string bitrate;
  Encoder encoder = Encoder::Mf;
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

// At most ten digits, as the encoder's own parser reads them.
std::optional<uint32_t> parse_decimal(std::string_view text) {
  if (text.size() > 10) return std::nullopt;
  const auto value = ovelt::base::parse_decimal(text, UINT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// The number at the start of the text, up to the first character that is not a digit.
std::optional<uint32_t> leading_decimal(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  return parse_decimal(text.substr(0, digits));
}

std::optional<uint32_t> after_prefix(const std::vector<std::string>& args, size_t index,
                                     std::string_view prefix) {
  if (index >= args.size() || !std::string_view(args[index]).starts_with(prefix)) {
    return std::nullopt;
  }
  return leading_decimal(std::string_view(args[index]).substr(prefix.size()));
}

// Reads the values out of the positions where the program puts them, builds the command
// line those values give and compares the whole list.
std::optional<Capture> match(const std::vector<std::string>& args, Encoder encoder) {
  const auto shape = ovelt::media::build_encoder_command("", encoder, 0, 0, 0, "");
  if (args.size() != shape.arguments.size()) return std::nullopt;
  Capture capture;
  capture.encoder = encoder;
  const auto adapter = after_prefix(args, 4, "d3d11va=d:");
  const auto output = after_prefix(args, 8, "ddagrab=output_idx=");
  if (!adapter || !output) return std::nullopt;
  const std::string framerate_prefix =
      "ddagrab=output_idx=" + std::to_string(*output) + ":framerate=";
  const auto fps = after_prefix(args, 8, framerate_prefix);
  if (!fps) return std::nullopt;
  size_t bitrate_index = 0;
  for (size_t i = 0; i + 1 < shape.arguments.size(); ++i) {
    if (shape.arguments[i] == "-b:v") bitrate_index = i + 1;
  }
  capture.adapter = *adapter;
  capture.output = *output;
  capture.fps = *fps;
  capture.bitrate = args[bitrate_index];
  const auto expected = ovelt::media::build_encoder_command(
      "", encoder, capture.adapter, capture.output, capture.fps, capture.bitrate);
  if (expected.arguments != args) return std::nullopt;
  return capture;
}

// The error line for arguments that no encoder's command line has: the first argument that
// differs from the closest one.
std::string mismatch_message(const std::vector<std::string>& args) {
  if (args.empty()) return "At least one output file must be specified";
  Encoder closest = Encoder::Mf;
  for (const Encoder e : {Encoder::Nvenc, Encoder::Amf, Encoder::Qsv, Encoder::Mf}) {
    const auto shape = ovelt::media::build_encoder_command("", e, 0, 0, 0, "");
    if (args.size() > 10 && args[10] == shape.arguments[10]) closest = e;
  }
  const auto shape = ovelt::media::build_encoder_command("", closest, 0, 0, 0, "");
  for (size_t i = 0; i < args.size() || i < shape.arguments.size(); ++i) {
    if (i >= args.size()) return "Missing arguments after '" + args.back() + "'.";
    if (i >= shape.arguments.size()) return "Unrecognized option '" + args[i] + "'.";
    const bool variable = i == 4 || i == 8 || (i > 0 && shape.arguments[i - 1] == "-b:v") ||
                          (i > 0 && shape.arguments[i - 1] == "-g");
    if (!variable && args[i] != shape.arguments[i]) {
      return "Unrecognized option '" + args[i] + "' (expected '" + shape.arguments[i] + "').";
    }
  }
  return "Invalid value in the argument list.";
}

struct Size {
  uint32_t width = 1280;
  uint32_t height = 800;
};

Size capture_size(const Capture& capture) {
  const char* dir = std::getenv("OVELT_SIM_DIR");
  if (dir == nullptr || *dir == '\0') return Size{};
  std::ifstream in(std::string(dir) + "/outputs.txt");
  if (!in) return Size{};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    uint32_t adapter = 0, output = 0, width = 0, height = 0;
    if (!(fields >> adapter >> output >> width >> height)) continue;
    if (adapter == capture.adapter && output == capture.output) return Size{width, height};
  }
  fail("Failed to find output " + std::to_string(capture.output) + " on adapter " +
       std::to_string(capture.adapter) + " (no such output).");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<Capture> capture;
  for (const Encoder e : {Encoder::Nvenc, Encoder::Amf, Encoder::Qsv, Encoder::Mf}) {
    if (!capture) capture = match(args, e);
  }
  if (!capture) fail(mismatch_message(args));
  const Size size = capture_size(*capture);

  const std::string source = "testsrc2=size=" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + ":rate=" + std::to_string(capture->fps);
  const std::string key_frame_interval = std::to_string(capture->fps * 2u);
  std::vector<std::string> ffmpeg = {FFMPEG, "-hide_banner", "-loglevel", "error", "-nostdin"};
  auto add = [&](std::initializer_list<std::string> arguments) {
    ffmpeg.insert(ffmpeg.end(), arguments);
  };
  // A moving picture at the capture's size and rate, produced in real time as a capture is.
  add({"-re", "-f", "lavfi", "-i", source, "-an"});
  add({"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p"});
  add({"-bf", "0", "-b:v", capture->bitrate, "-g", key_frame_interval, "-sc_threshold", "0"});
  add({"-f", "flv", "-flush_packets", "1", "pipe:1"});
  std::vector<char*> exec_args;
  for (auto& argument : ffmpeg) exec_args.push_back(argument.data());
  exec_args.push_back(nullptr);
  // A closed standard output ends ffmpeg quietly, whatever the starter did with SIGPIPE.
  signal(SIGPIPE, SIG_DFL);
  execv(FFMPEG, exec_args.data());
  fail(std::string("Cannot run ") + FFMPEG + ".");
}

// sim-encoder: the encoder of the simulated desktop.
//
// It accepts exactly the arguments that build_encoder_command makes, for any encoder, and
// answers anything else as ffmpeg does: one error line on standard error and exit code 1.
// A test can tell it to misbehave (standin.h), through OVELT_ENCODER_MISBEHAVE or the
// simulated desktop (sim_encoder.h). Then it becomes /usr/bin/ffmpeg (exec, so that nothing
// outlives a kill of this process), which encodes a moving test picture of the simulated output's
// size with libx264 at the frame rate, bitrate and key-frame interval of the arguments, with no
// B-frames, for low delay, as FLV flushed per packet to standard output.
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

#include "sim/sim_encoder.h"
#include "standin.h"

namespace {

using ovelt::standin::Capture;
using ovelt::standin::Misbehaviour;

constexpr const char* FFMPEG = "/usr/bin/ffmpeg";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

// The test's word: the environment first, else the simulated desktop.
Misbehaviour misbehaviour() {
  const char* word = std::getenv(std::string(ovelt::standin::MISBEHAVE_VARIABLE).c_str());
  const std::string text =
      word != nullptr ? std::string(word) : ovelt::sim::encoder_misbehaviour().value_or("");
  const auto parsed = ovelt::standin::parse_misbehaviour(text);
  if (!parsed) fail("stand-in encoder: unknown misbehaviour '" + text + "'");
  return *parsed;
}

void write_all(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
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
  const std::optional<Capture> capture = ovelt::standin::match_arguments(args);
  if (!capture) fail(ovelt::standin::mismatch_message(args));
  const Misbehaviour told = misbehaviour();
  switch (told.kind) {
    case Misbehaviour::Kind::Exit: fail(std::string(ovelt::standin::EXIT_MESSAGE));
    case Misbehaviour::Kind::Silent:
      while (true) ::pause();
    case Misbehaviour::Kind::Broken: write_all(ovelt::standin::broken_flv()); return 0;
    case Misbehaviour::Kind::None:
    case Misbehaviour::Kind::Frames: break;
  }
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
  if (told.kind == Misbehaviour::Kind::Frames) add({"-frames:v", std::to_string(told.frames)});
  add({"-f", "flv", "-flush_packets", "1", "pipe:1"});
  std::vector<char*> exec_args;
  for (auto& argument : ffmpeg) exec_args.push_back(argument.data());
  exec_args.push_back(nullptr);
  // A closed standard output ends ffmpeg quietly, whatever the starter did with SIGPIPE.
  signal(SIGPIPE, SIG_DFL);
  execv(FFMPEG, exec_args.data());
  fail(std::string("Cannot run ") + FFMPEG + ".");
}

// sim-encoder: the encoder of the simulated desktop.
//
// It accepts exactly the arguments that build_encoder_command makes, for any encoder, and
// answers anything else as ffmpeg does: one error line on standard error and exit code 1.
// A test can tell it to misbehave (standin.h), through OVELT_ENCODER_MISBEHAVE or the
// simulated desktop (sim_encoder.h). Then it captures as ffmpeg's ddagrab would: it draws what
// the simulated output shows (the desktop's colour and the windows placed there, with their
// titles, desktop_drawing.h) at the frame rate, redrawn when the desktop changes, and has
// /usr/bin/ffmpeg encode the frames with libx264 at the bitrate and key-frame interval of the
// arguments, with no B-frames, for low delay, as FLV flushed per packet to standard output.
// ffmpeg is its child and dies with it, so that nothing outlives a kill of this process.
//
// The simulated desktop writes the sizes of its outputs to $OVELT_SIM_DIR/outputs.txt, one
// "<adapter_index> <output_index> <width> <height>" per line. Without that file the capture
// is 1280x800, of the desktop's colour alone.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop_drawing.h"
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

// What the output shows now; nothing without a simulated desktop's folder.
std::optional<ovelt::sim::OutputPicture> picture_now(const Capture& capture) {
  const char* dir = std::getenv("OVELT_SIM_DIR");
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  return ovelt::sim::output_picture(capture.adapter, capture.output);
}

// The frame's bytes, whole, to ffmpeg; false once it takes no more (it ended, or was told
// a number of frames and has them).
bool write_frame(int fd, const std::vector<uint8_t>& frame) {
  size_t done = 0;
  while (done < frame.size()) {
    const ssize_t n = ::write(fd, frame.data() + done, frame.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Copies what ffmpeg writes on its standard error to this process's, until ffmpeg closes it.
// Through this process so that a kill of it silences ffmpeg at once: killed mid-frame, ffmpeg
// would otherwise complain of the cut frame before its own SIGKILL arrives, and a real encoder
// killed by the program writes nothing.
void forward_errors(int errors_read_end) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(errors_read_end, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_frame(2, std::vector<uint8_t>(buffer, buffer + n));
  }
  ::close(errors_read_end);
}

// Starts ffmpeg reading raw frames from the pipe's read end as its descriptor 3, its standard
// error into the other pipe's write end; it gets SIGKILL when this process dies.
pid_t start_ffmpeg(std::vector<std::string> ffmpeg, int frames_read_end, int errors_write_end) {
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  // As descriptor 3 without close-on-exec (dup2 onto itself would keep the flag).
  if (::dup2(errors_write_end, 2) < 0) ::_exit(1);
  if (frames_read_end == 3) {
    if (::fcntl(3, F_SETFD, 0) != 0) ::_exit(1);
  } else if (::dup2(frames_read_end, 3) < 0) {
    ::_exit(1);
  }
  // A closed standard output ends ffmpeg quietly, whatever the starter did with SIGPIPE.
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> exec_args;
  for (auto& argument : ffmpeg) exec_args.push_back(argument.data());
  exec_args.push_back(nullptr);
  execv(FFMPEG, exec_args.data());
  std::fprintf(stderr, "Cannot run %s.\n", FFMPEG);
  ::_exit(1);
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
  if (capture->fps == 0) fail("Invalid frame rate 0.");

  const std::string frame_size = std::to_string(size.width) + "x" + std::to_string(size.height);
  const std::string key_frame_interval = std::to_string(capture->fps * 2u);
  std::vector<std::string> ffmpeg = {FFMPEG, "-hide_banner", "-loglevel", "error", "-nostdin"};
  auto add = [&](std::initializer_list<std::string> arguments) {
    ffmpeg.insert(ffmpeg.end(), arguments);
  };
  // The frames this process draws, at the capture's size and rate.
  add({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", frame_size, "-framerate",
       std::to_string(capture->fps), "-i", "pipe:3", "-an"});
  add({"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p"});
  add({"-bf", "0", "-b:v", capture->bitrate, "-g", key_frame_interval, "-sc_threshold", "0"});
  if (told.kind == Misbehaviour::Kind::Frames) add({"-frames:v", std::to_string(told.frames)});
  add({"-f", "flv", "-flush_packets", "1", "pipe:1"});

  int frames_pipe[2];
  int errors_pipe[2];
  if (::pipe2(frames_pipe, O_CLOEXEC) != 0 || ::pipe2(errors_pipe, O_CLOEXEC) != 0) {
    fail("Cannot make a pipe.");
  }
  const pid_t child = start_ffmpeg(std::move(ffmpeg), frames_pipe[0], errors_pipe[1]);
  if (child < 0) fail(std::string("Cannot run ") + FFMPEG + ".");
  ::close(frames_pipe[0]);
  ::close(errors_pipe[1]);
  std::thread errors(forward_errors, errors_pipe[0]);
  // ffmpeg's end shows as a failed write, not as a signal.
  signal(SIGPIPE, SIG_IGN);

  // Frames in real time, as a capture gives them; drawn again only when the picture changed.
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(1'000'000'000 / capture->fps);
  const auto start = Clock::now();
  std::optional<ovelt::sim::OutputPicture> drawn_picture;
  std::vector<uint8_t> frame;
  for (uint64_t index = 0;; ++index) {
    auto picture = picture_now(*capture);
    if (frame.empty() || picture != drawn_picture) {
      frame = ovelt::standin::draw_output(picture.value_or(ovelt::sim::OutputPicture{}), size.width,
                                          size.height);
      drawn_picture = std::move(picture);
    }
    if (!write_frame(frames_pipe[1], frame)) break;
    std::this_thread::sleep_until(start + period * (index + 1));
  }
  ::close(frames_pipe[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  errors.join();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The encoder as a child process: its error output in "ffmpeg.log", its standard output as
// the byte stream the FLV reader reads, and its end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/byte_stream.h"
#include "platform/error.h"
#include "platform/process.h"

namespace ovelt::media {

// What the program holds of a running encoder. Kill, wait and close ignore failures (a
// process that has already ended cannot be killed); destroying it closes without killing.
class EncoderProcess {
 public:
  explicit EncoderProcess(platform::ChildProcess process) : process_(std::move(process)) {}

  // TerminateProcess with exit code 1.
  void kill();
  // Waits for the end; the exit code when it could be read.
  std::optional<uint32_t> wait();
  void close();

  const platform::ChildProcess& process() const { return process_; }

 private:
  platform::ChildProcess process_;
};

struct StartedEncoder {
  EncoderProcess process;
  std::unique_ptr<platform::ByteStream> output;  // the read end of its standard output
};

// The path of "ffmpeg.log" in the settings folder.
std::string encoder_log_path();

// Creates the settings folder (an error is ignored) and opens "ffmpeg.log" in it, emptied;
// nothing when it cannot be opened, so that the encoder's errors go to the null device.
std::optional<platform::OutputFile> open_encoder_log();

// Starts the command with standard input from the null device, standard output into a new
// pipe and standard error into the log (or the null device), without a window, and in the
// job, when there is one, before its first instruction (a failed assignment is ignored: the
// encoder then runs outside the job). The program's copy of the log handle is not needed
// after the start.
Result<StartedEncoder> start_encoder_process(const platform::ProcessCommand& command,
                                             std::optional<platform::OutputFile> error_output,
                                             const std::optional<platform::JobObject>& job = {});

// The job object that kills every encoder when the program ends; nothing when it cannot
// be made (the encoders are then not tied to the program's life).
std::optional<platform::JobObject> create_encoder_job();

// The last line of "ffmpeg.log": nothing for an empty, unreadable or non-UTF-8 file; else
// the text after the line feed before the last line, without its final line feed and then
// without one carriage return before it (so it may be empty).
std::optional<std::string> last_encoder_log_line();

}  // namespace ovelt::media

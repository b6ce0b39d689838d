#include "encoder/encoder_process.h"

#include "platform/files.h"
#include "platform/unicode.h"
#include "settings/settings_dir.h"

namespace ovelt::media {

using base::settings_dir;

void EncoderProcess::kill() { (void)process_.kill(); }

std::optional<uint32_t> EncoderProcess::wait() {
  auto code = process_.wait();
  if (!code) return std::nullopt;
  return *code;
}

void EncoderProcess::close() { process_.close(); }

std::string encoder_log_path() { return platform::join_path(settings_dir(), "ffmpeg.log"); }

std::optional<platform::OutputFile> open_encoder_log() {
  (void)platform::create_directories(settings_dir());
  auto file = platform::OutputFile::create(encoder_log_path());
  if (!file) return std::nullopt;
  return std::move(*file);
}

Result<StartedEncoder> start_encoder_process(const platform::ProcessCommand& command,
                                             std::optional<platform::OutputFile> error_output,
                                             const std::optional<platform::JobObject>& job) {
  auto started = platform::start_process(command, error_output ? &*error_output : nullptr,
                                         job ? &*job : nullptr);
  if (!started) return fail(std::move(started.error()));
  // The job only ties the encoder to the program's life; it streams as well outside it.
  (void)started->job_error;
  return StartedEncoder{EncoderProcess(std::move(started->process)), std::move(started->output)};
}

std::optional<platform::JobObject> create_encoder_job() {
  auto job = platform::JobObject::create_kill_on_close();
  if (!job) return std::nullopt;
  return std::move(*job);
}

std::optional<std::string> last_encoder_log_line() {
  auto content = platform::read_file(encoder_log_path());
  if (!content || !is_valid_utf8(*content) || content->empty()) return std::nullopt;
  const std::string& text = *content;
  const bool ends_with_line_feed = text.back() == '\n';
  const size_t end = ends_with_line_feed ? text.size() - 1 : text.size();
  // A file holding a single line feed gives end 0, where end - 1 would wrap around. Otherwise the
  // search begins before the final line feed: "a\nb\r\n" has end 4, finds the line feed at 1 and
  // yields "b".
  const size_t previous = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  const size_t start = previous == std::string::npos ? 0 : previous + 1;
  std::string line = text.substr(start, end - start);
  if (ends_with_line_feed && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace ovelt::media

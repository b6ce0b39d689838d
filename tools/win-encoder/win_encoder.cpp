// ffmpeg.exe of the Windows build's tests: the encoder that ovelt.exe starts where nothing can
// capture a screen (under Wine).
//
// It accepts exactly the arguments that build_encoder_command makes, for any encoder, and
// answers anything else as ffmpeg does: one error line on standard error and exit code 1. Then
// it writes a prerecorded H.264 FLV (made by the tests with ffmpeg and libx264) to standard
// output: the header and the tags up to the first frame once, then the frames over and over,
// one every 1/framerate seconds of the command line, until standard output is closed or it is
// killed. The file is $OVELT_ENCODER_FLV, else ffmpeg-standin.flv next to this program. A test
// can tell it to misbehave through OVELT_ENCODER_MISBEHAVE (see standin.h).
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "standin.h"

namespace {

using ovelt::standin::Misbehaviour;

void write_error(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

[[noreturn]] void fail(const std::string& line) {
  write_error(line);
  ExitProcess(1);
}

// False once standard output is gone (the program closed the pipe).
bool write_out(const uint8_t* data, size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(out, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

struct Tag {
  std::vector<uint8_t> bytes;  // header, data and PreviousTagSize
  bool frame = false;          // an AVC video tag of NAL units
};

struct Recording {
  std::vector<uint8_t> header;  // the FLV header and PreviousTagSize0
  std::vector<Tag> preamble;    // the tags before the first frame
  std::vector<Tag> frames;      // the frames, from the first on
};

uint32_t be(const std::string& s, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(s[at + i]);
  return value;
}

Recording read_recording(const std::string& path) {
  const auto content = ovelt::platform::read_file(path);
  if (!content) fail("stand-in encoder: cannot read " + path + ": " + content.error().text);
  const std::string& s = *content;
  if (s.size() < 13 || s.compare(0, 3, "FLV") != 0) fail("stand-in encoder: no FLV in " + path);
  const size_t data_offset = be(s, 5, 4);
  size_t at = data_offset + 4;
  if (at > s.size()) fail("stand-in encoder: short FLV in " + path);
  Recording recording;
  recording.header.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at));
  while (at + 11 <= s.size()) {
    const size_t size = be(s, at + 1, 3);
    const size_t end = at + 11 + size + 4;
    if (end > s.size()) break;
    Tag tag;
    tag.bytes.assign(s.begin() + static_cast<std::ptrdiff_t>(at),
                     s.begin() + static_cast<std::ptrdiff_t>(end));
    const auto type = static_cast<uint8_t>(s[at]);
    tag.frame = type == 9 && size >= 5 && (static_cast<uint8_t>(s[at + 11]) & 0x0F) == 7 &&
                static_cast<uint8_t>(s[at + 12]) == 1;
    if (tag.frame || !recording.frames.empty()) {
      if (tag.frame) recording.frames.push_back(std::move(tag));
    } else {
      recording.preamble.push_back(std::move(tag));
    }
    at = end;
  }
  if (recording.frames.empty()) fail("stand-in encoder: no frames in " + path);
  return recording;
}

// The tag with its timestamp set to the milliseconds of the frame's place in the stream.
void stamp(std::vector<uint8_t>& tag, uint64_t index, uint32_t fps) {
  const auto ms = static_cast<uint32_t>(index * 1000 / fps);
  tag[4] = static_cast<uint8_t>(ms >> 16);
  tag[5] = static_cast<uint8_t>(ms >> 8);
  tag[6] = static_cast<uint8_t>(ms);
  tag[7] = static_cast<uint8_t>(ms >> 24);
}

std::string recording_path() {
  if (auto path = ovelt::platform::env_var("OVELT_ENCODER_FLV"); path && !path->empty()) {
    return *path;
  }
  const std::string program = ovelt::platform::executable_path().value_or("");
  return ovelt::platform::join_path(ovelt::platform::parent_folder(program), "ffmpeg-standin.flv");
}

}  // namespace

int main() {
  auto args = ovelt::platform::process_arguments();
  if (!args.empty()) args.erase(args.begin());
  const auto capture = ovelt::standin::match_arguments(args);
  if (!capture) fail(ovelt::standin::mismatch_message(args));
  const std::string word =
      ovelt::platform::env_var(ovelt::standin::MISBEHAVE_VARIABLE).value_or("");
  const auto told = ovelt::standin::parse_misbehaviour(word);
  if (!told) fail("stand-in encoder: unknown misbehaviour '" + word + "'");
  switch (told->kind) {
    case Misbehaviour::Kind::Exit: fail(std::string(ovelt::standin::EXIT_MESSAGE));
    case Misbehaviour::Kind::Silent: Sleep(INFINITE); return 0;
    case Misbehaviour::Kind::Broken: {
      const auto bytes = ovelt::standin::broken_flv();
      write_out(bytes.data(), bytes.size());
      return 0;
    }
    case Misbehaviour::Kind::None:
    case Misbehaviour::Kind::Frames: break;
  }
  if (capture->fps == 0) fail("stand-in encoder: a frame rate of 0");
  Recording recording = read_recording(recording_path());
  if (!write_out(recording.header.data(), recording.header.size())) return 0;
  for (const Tag& tag : recording.preamble) {
    if (!write_out(tag.bytes.data(), tag.bytes.size())) return 0;
  }
  // Frames as a capture makes them: one every 1/fps seconds.
  const auto start = std::chrono::steady_clock::now();
  const auto period = std::chrono::nanoseconds(1000000000LL / capture->fps);
  for (uint64_t index = 0;; ++index) {
    if (told->kind == Misbehaviour::Kind::Frames && index >= told->frames) return 0;
    std::this_thread::sleep_until(start + period * static_cast<int64_t>(index));
    Tag& tag = recording.frames[index % recording.frames.size()];
    stamp(tag.bytes, index, capture->fps);
    if (!write_out(tag.bytes.data(), tag.bytes.size())) return 0;
  }
}

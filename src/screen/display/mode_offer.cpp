#include "display/mode_offer.h"

#include <chrono>

#include "display/display_query.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pipe_client.h"
#include "platform/unicode.h"
#include "texts/texts.h"

namespace ovelt::screen {

using base::fill;
using base::text;
using base::TextId;

namespace {

constexpr int MODE_WAIT_ATTEMPTS = 20;
constexpr auto MODE_WAIT_PAUSE = std::chrono::milliseconds(500);
// A running driver serves one client at a time: while its pipe is busy the client waits for a
// free instance (WaitNamedPipeW) and opens again, as the named-pipe client's reference does.
constexpr int PIPE_OPEN_ATTEMPTS = 4;
constexpr auto PIPE_BUSY_WAIT = std::chrono::milliseconds(2000);

// The driver's pipe; the busy error of the last attempt, or of a wait that ran out.
Result<platform::PipeClient> open_driver_pipe() {
  for (int attempt = 1;; ++attempt) {
    auto pipe = platform::open_pipe_client(DRIVER_PIPE_PATH);
    if (pipe || !platform::is_pipe_busy(pipe.error()) || attempt == PIPE_OPEN_ATTEMPTS) {
      return pipe;
    }
    if (!platform::wait_named_pipe(DRIVER_PIPE_PATH, PIPE_BUSY_WAIT)) return pipe;
  }
}

// Writes every byte, going on after a short write.
Result<void> write_all(platform::PipeClient& pipe, std::string_view bytes) {
  struct PipeSink final : platform::ByteSink {
    platform::PipeClient& client;
    explicit PipeSink(platform::PipeClient& open_pipe) : client(open_pipe) {}
    Result<size_t> write(std::span<const uint8_t> chunk) override {
      return client.write({reinterpret_cast<const char*>(chunk.data()), chunk.size()});
    }
  } sink(pipe);
  return platform::write_all(sink, bytes);
}

}  // namespace

std::optional<std::string> find_virtual_display() {
  for (uint32_t i = 0;; ++i) {
    const auto device = display_device(std::nullopt, i);
    if (!device) return std::nullopt;
    std::string name = utf16_until_nul(device->device_name);
    if (has_virtual_monitor(name)) return name;
  }
}

bool display_offers_mode(const std::string& name, uint32_t width, uint32_t height) {
  const std::u16string wide = wide_name(name);
  for (uint32_t i = 0;; ++i) {
    const auto mode = platform::enum_display_settings(wide.c_str(), i);
    if (!mode) return false;
    // Either orientation counts, so a request for 1280x800 is also met by a listed 800x1280.
    if ((mode->pels_width == width && mode->pels_height == height) ||
        (mode->pels_width == height && mode->pels_height == width)) {
      return true;
    }
  }
}

std::optional<std::string> wait_for_mode(uint32_t width, uint32_t height) {
  for (int attempt = 0; attempt < MODE_WAIT_ATTEMPTS; ++attempt) {
    // The pause comes first because the reload command has only just been sent.
    platform::sleep_for(MODE_WAIT_PAUSE);
    // The display is looked up again on each try, so a name that changes with the reload is picked
    // up.
    if (auto name = find_virtual_display(); name && display_offers_mode(*name, width, height)) {
      return name;
    }
  }
  return std::nullopt;
}

std::string strip_whitespace(std::string_view text) {
  std::u32string kept;
  // Decoding to code points first lets white space that takes several UTF-8 bytes be recognised
  // and dropped whole.
  for (char32_t c : utf8_to_utf32(text)) {
    if (!is_white_space(c)) kept += c;
  }
  return utf32_to_utf8(kept);
}

std::string utf16le_bytes(std::string_view text) {
  const auto bytes = utf16le(utf8_to_utf16(text));
  return std::string(bytes.begin(), bytes.end());
}

std::string resolution_entry(uint32_t width, uint32_t height) {
  std::string entry;
  entry += "    <resolution>\n";
  entry += "            <width>" + std::to_string(width) + "</width>\n";
  entry += "            <height>" + std::to_string(height) + "</height>\n";
  entry += "            <refresh_rate>60</refresh_rate>\n";
  entry += "        </resolution>\n";
  entry += "    ";
  return entry;
}

std::string compact_resolution_entry(uint32_t width, uint32_t height) {
  return "<width>" + std::to_string(width) + "</width><height>" + std::to_string(height) +
         "</height>";
}

std::optional<std::string> settings_with_resolution(std::string_view file_text, uint32_t width,
                                                    uint32_t height) {
  // Comparing without white space makes the file's indentation irrelevant, but the height must
  // directly follow the width: "<width>1280</width>", a line break and "<height>800</height>"
  // match 1280x800.
  if (strip_whitespace(file_text).find(compact_resolution_entry(width, height)) !=
      std::string::npos) {
    return std::string(file_text);
  }
  const size_t closing = file_text.find(RESOLUTIONS_CLOSING_TAG);
  if (closing == std::string_view::npos) return std::nullopt;
  std::string updated(file_text.substr(0, closing));
  updated += resolution_entry(width, height);
  updated += file_text.substr(closing);
  return updated;
}

Result<std::string> offer_mode(uint32_t width, uint32_t height) {
  const std::string path(DRIVER_SETTINGS_PATH);
  auto content = platform::read_file(path);
  if (content && !is_valid_utf8(*content)) {
    content = fail(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
  }
  if (!content) {
    return fail(content.error().kind, fill(text(TextId::CouldNotRead), path, content.error().text));
  }

  const auto updated = settings_with_resolution(*content, width, height);
  if (!updated) return fail(ErrorKind::InvalidData, std::string(NO_RESOLUTIONS_TEXT));

  // Written also when unchanged. The new file is moved over the old one in one step, so a
  // crash during the write leaves the driver either its old settings or the new ones.
  if (auto written = platform::replace_file(path, *updated); !written) {
    return fail(written.error().kind,
                fill(text(TextId::CouldNotWrite), path, written.error().text));
  }

  {
    auto pipe = open_driver_pipe();
    if (!pipe) {
      return fail(pipe.error().kind, fill(text(TextId::CouldNotReachDriver), pipe.error().text));
    }
    if (auto sent = write_all(*pipe, utf16le_bytes(RELOAD_COMMAND)); !sent) {
      return fail(sent.error().kind,
                  fill(text(TextId::CouldNotSendDriverCommand), sent.error().text));
    }
  }

  if (auto name = wait_for_mode(width, height)) return *name;
  return fail(ErrorKind::Other, fill(text(TextId::DriverDidNotOffer), width, height));
}

}  // namespace ovelt::screen

#include "keys/keyboard.h"

#include <string>

#include "log/log.h"
#include "log/tablet_log.h"
#include "platform/unicode.h"
#include "texts/texts.h"

namespace ovelt::input {
namespace {

using base::fill;
using base::log_tablet_line;
using base::TabletLog;

constexpr std::string_view BAD_KEYBOARD_RECORD = "bozuk klavye kaydı";
constexpr std::string_view KEYS_NOT_SENT = "tuşlar gönderilemedi";
constexpr std::string_view UNKNOWN_SHORTCUT = "bilinmeyen kısayol {}";

constexpr uint8_t TEXT_RECORD = 0x00;
constexpr uint8_t KEY_CHORD_RECORD = 0x01;
constexpr uint8_t MODIFIER_BITS = 0x0F;

// The sending of a text: at most KEY_BATCH events per SendInput call (a character's units go in
// one call), so that a long text needs no list of all its events.
constexpr size_t KEY_BATCH = 256;

platform::Input key_event(uint16_t vk, uint16_t scan, uint32_t flags) {
  platform::Input input;
  input.type = platform::WIN_INPUT_KEYBOARD;
  input.ki.vk = vk;
  input.ki.scan = scan;
  input.ki.flags = flags;
  return input;
}

// One SendInput call; logs when the system took fewer (or more) events than given.
bool send_all(std::span<const platform::Input> inputs, TabletLog* log) {
  const uint32_t sent = platform::send_input(inputs, platform::INPUT_SIZE);
  if (sent == inputs.size()) return true;
  log_tablet_line(log, KEYS_NOT_SENT);
  return false;
}

// The code point at text[at] of valid UTF-8; `at` moves past it.
char32_t next_code_point(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 1;
  char32_t cp = lead;
  if (lead >= 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  }
  for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (byte(at + i) & 0x3F);
  at += length;
  return cp;
}

void append_unit(std::vector<platform::Input>& inputs, char16_t unit) {
  inputs.push_back(key_event(0, unit, platform::WIN_KEYEVENTF_UNICODE));
  inputs.push_back(
      key_event(0, unit, platform::WIN_KEYEVENTF_UNICODE | platform::WIN_KEYEVENTF_KEYUP));
}

// The key-down and key-up of each UTF-16 unit of the character (a surrogate pair high first).
void append_character(std::vector<platform::Input>& inputs, char32_t cp) {
  if (cp < 0x10000) {
    append_unit(inputs, static_cast<char16_t>(cp));
    return;
  }
  const char32_t offset = cp - 0x10000;
  append_unit(inputs, static_cast<char16_t>(0xD800 + (offset >> 10)));
  append_unit(inputs, static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// Types the text (valid UTF-8) in batches; the first batch not taken whole ends it, logged.
void type_text(std::string_view text, TabletLog* log) {
  std::vector<platform::Input> batch;
  batch.reserve(KEY_BATCH);
  // An empty text is still its one (empty) call, as a record always was.
  if (text.empty()) (void)send_all(batch, log);
  for (size_t at = 0; at < text.size();) {
    const char32_t cp = next_code_point(text, at);
    const size_t events = cp < 0x10000 ? 2 : 4;
    if (batch.size() + events > KEY_BATCH) {
      if (!send_all(batch, log)) return;
      batch.clear();
    }
    append_character(batch, cp);
  }
  if (!batch.empty()) (void)send_all(batch, log);
}

}  // namespace

bool is_extended_key(uint16_t vk) {
  // The keys whose scan code carries the E0 prefix in Windows' scan-code table; Windows tells
  // right Ctrl and AltGr from the left keys by the flag alone.
  switch (vk) {
    case 0x03:  // Break (Ctrl+Pause)
    case 0x5B:  // left Windows
    case 0x5C:  // right Windows
    case 0x5D:  // Apps
    case 0x5F:  // Sleep
    case 0x6F:  // numpad Divide
    case 0x90:  // Num Lock
    case 0xA3:  // right Ctrl
    case 0xA5:  // right Alt (AltGr)
      return true;
    default:
      // Page Up to Delete with the arrows; the browser, volume, media and launch keys.
      return (vk >= 0x21 && vk <= 0x2E) || (vk >= 0xA6 && vk <= 0xB7);
  }
}

std::vector<uint16_t> modifier_keys(uint8_t bits) {
  std::vector<uint16_t> keys;
  if (bits & 1) keys.push_back(CTRL_KEY);
  if (bits & 2) keys.push_back(ALT_KEY);
  if (bits & 4) keys.push_back(LEFT_WINDOWS_KEY);
  if (bits & 8) keys.push_back(SHIFT_KEY);
  return keys;
}

std::vector<platform::Input> key_chord_inputs(std::span<const uint16_t> keys) {
  std::vector<platform::Input> inputs;
  inputs.reserve(2 * keys.size());
  for (const uint16_t vk : keys) {
    inputs.push_back(
        key_event(vk, 0, is_extended_key(vk) ? platform::WIN_KEYEVENTF_EXTENDEDKEY : 0));
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const uint32_t extended = is_extended_key(*it) ? platform::WIN_KEYEVENTF_EXTENDEDKEY : 0;
    inputs.push_back(key_event(*it, 0, extended | platform::WIN_KEYEVENTF_KEYUP));
  }
  return inputs;
}

std::vector<platform::Input> unicode_text_inputs(std::string_view text) {
  std::vector<platform::Input> inputs;
  inputs.reserve(2 * text.size());
  for (size_t at = 0; at < text.size();) append_character(inputs, next_code_point(text, at));
  return inputs;
}

void send_key_chord(std::span<const uint16_t> keys, TabletLog* log) {
  (void)send_all(key_chord_inputs(keys), log);  // a failure is logged there; nothing retried
}

void handle_keyboard_record(std::span<const uint8_t> record, TabletLog* log) {
  if (record.empty()) {
    log_tablet_line(log, BAD_KEYBOARD_RECORD);
    return;
  }
  if (record[0] == TEXT_RECORD) {
    const std::string_view text(reinterpret_cast<const char*>(record.data()) + 1,
                                record.size() - 1);
    if (text.size() > MAX_TEXT_RECORD_BYTES || !is_valid_utf8(text)) {
      log_tablet_line(log, BAD_KEYBOARD_RECORD);
      return;
    }
    type_text(text, log);
    return;
  }
  if (record.size() != 3 || record[0] != KEY_CHORD_RECORD || record[1] == 0 ||
      record[2] > MODIFIER_BITS) {
    log_tablet_line(log, BAD_KEYBOARD_RECORD);
    return;
  }
  std::vector<uint16_t> keys = modifier_keys(record[2]);
  keys.push_back(record[1]);
  (void)send_all(key_chord_inputs(keys), log);
}

std::span<const uint16_t> shortcut_keys(uint8_t code) {
  static constexpr uint16_t MUTE[] = {0xAD};         // VK_VOLUME_MUTE
  static constexpr uint16_t VOLUME_DOWN[] = {0xAE};  // VK_VOLUME_DOWN
  static constexpr uint16_t VOLUME_UP[] = {0xAF};    // VK_VOLUME_UP
  static constexpr uint16_t PLAY_PAUSE[] = {0xB3};   // VK_MEDIA_PLAY_PAUSE
  static constexpr uint16_t SNIP[] = {LEFT_WINDOWS_KEY, SHIFT_KEY, 0x53};
  static constexpr uint16_t DESKTOP[] = {LEFT_WINDOWS_KEY, 0x44};
  switch (code) {
    case 2: return MUTE;
    case 3: return VOLUME_DOWN;
    case 4: return VOLUME_UP;
    case 5: return PLAY_PAUSE;
    case 6: return SNIP;
    case 7: return DESKTOP;
    default: return {};
  }
}

void press_shortcut(uint8_t code, TabletLog* log) {
  const auto keys = shortcut_keys(code);
  if (keys.empty()) {
    log_tablet_line(log, UNKNOWN_SHORTCUT, fill(UNKNOWN_SHORTCUT, static_cast<unsigned>(code)));
    return;
  }
  send_key_chord(keys, log);
}

}  // namespace ovelt::input

#include "keys/keyboard.h"

#include <string>

#include "log/log.h"
#include "platform/unicode.h"
#include "texts/texts.h"

namespace ovelt::input {
namespace {

using base::fill;
using base::log_line;

constexpr std::string_view BAD_KEYBOARD_RECORD = "bozuk klavye kaydı";
constexpr std::string_view KEYS_NOT_SENT = "tuşlar gönderilemedi";
constexpr std::string_view UNKNOWN_SHORTCUT = "bilinmeyen kısayol {}";

constexpr uint8_t TEXT_RECORD = 0x00;
constexpr uint8_t KEY_CHORD_RECORD = 0x01;
constexpr uint8_t MODIFIER_BITS = 0x0F;

platform::Input key_event(uint16_t vk, uint16_t scan, uint32_t flags) {
  platform::Input input;
  input.type = platform::WIN_INPUT_KEYBOARD;
  input.ki.vk = vk;
  input.ki.scan = scan;
  input.ki.flags = flags;
  return input;
}

// One SendInput call; logs when the system took fewer (or more) events than given.
void send_all(const std::vector<platform::Input>& inputs) {
  const uint32_t sent = platform::send_input(inputs, platform::INPUT_SIZE);
  if (sent != inputs.size()) log_line(KEYS_NOT_SENT);
}

}  // namespace

bool is_extended_key(uint16_t vk) { return vk == LEFT_WINDOWS_KEY || (vk >= 0x21 && vk <= 0x2E); }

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
  const std::u16string units = utf8_to_utf16(text);
  std::vector<platform::Input> inputs;
  inputs.reserve(2 * units.size());
  for (const char16_t unit : units) {
    inputs.push_back(key_event(0, unit, platform::WIN_KEYEVENTF_UNICODE));
    inputs.push_back(
        key_event(0, unit, platform::WIN_KEYEVENTF_UNICODE | platform::WIN_KEYEVENTF_KEYUP));
  }
  return inputs;
}

void send_key_chord(std::span<const uint16_t> keys) { send_all(key_chord_inputs(keys)); }

void handle_keyboard_record(std::span<const uint8_t> record) {
  if (record.empty()) {
    log_line(BAD_KEYBOARD_RECORD);
    return;
  }
  if (record[0] == TEXT_RECORD) {
    const std::string_view text(reinterpret_cast<const char*>(record.data()) + 1,
                                record.size() - 1);
    if (!is_valid_utf8(text)) {
      log_line(BAD_KEYBOARD_RECORD);
      return;
    }
    send_all(unicode_text_inputs(text));
    return;
  }
  if (record.size() != 3 || record[0] != KEY_CHORD_RECORD || record[1] == 0 ||
      record[2] > MODIFIER_BITS) {
    log_line(BAD_KEYBOARD_RECORD);
    return;
  }
  std::vector<uint16_t> keys = modifier_keys(record[2]);
  keys.push_back(record[1]);
  send_all(key_chord_inputs(keys));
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

void press_shortcut(uint8_t code) {
  const auto keys = shortcut_keys(code);
  if (keys.empty()) {
    log_line(fill(UNKNOWN_SHORTCUT, static_cast<unsigned>(code)));
    return;
  }
  send_key_chord(keys);
}

}  // namespace ovelt::input

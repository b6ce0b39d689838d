// Key presses from the tablet: keyboard records (a text, or one key with modifiers) and the
// shortcut codes of the tablet's commands. Each chord or shortcut is one SendInput call, a text
// a few calls of bounded size.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "log/tablet_log.h"
#include "platform/input_injection.h"

namespace ovelt::input {

// The longest text record typed, in UTF-8 bytes; a longer one is a bad record.
inline constexpr size_t MAX_TEXT_RECORD_BYTES = 16384;

// Modifier keys (VK_CONTROL, VK_MENU, VK_LWIN, VK_SHIFT).
inline constexpr uint16_t CTRL_KEY = 0x11;
inline constexpr uint16_t ALT_KEY = 0x12;
inline constexpr uint16_t LEFT_WINDOWS_KEY = 0x5B;
inline constexpr uint16_t SHIFT_KEY = 0x10;

// Whether a key's events carry KEYEVENTF_EXTENDEDKEY: the keys with an E0 scan code (right Ctrl
// and Alt, both Windows keys, Apps, Page Up to Delete, numpad Divide, Num Lock, Break, Sleep,
// the browser and media keys).
bool is_extended_key(uint16_t vk);

// The keys of the set modifier bits, in pressing order: Ctrl (1), Alt (2), left Windows (4),
// Shift (8).
std::vector<uint16_t> modifier_keys(uint8_t bits);

// A key-down per key in order, then a key-up per key in reverse order.
std::vector<platform::Input> key_chord_inputs(std::span<const uint16_t> keys);

// A Unicode key-down and key-up per UTF-16 unit of the text (valid UTF-8).
std::vector<platform::Input> unicode_text_inputs(std::string_view text);

// Presses and releases the keys with one SendInput call; logs when not every event was taken.
// The log lines go through the stream's limiter when one is given.
void send_key_chord(std::span<const uint16_t> keys, base::TabletLog* log = nullptr);

// A keyboard record, the bytes after the payload's 0xFD: 0x00 and a UTF-8 text of at most
// MAX_TEXT_RECORD_BYTES, or exactly 0x01, a key code 1..255 and modifier bits 0..15. A bad
// record is logged and sends nothing. A text goes in SendInput calls of at most 256 events,
// never splitting a character; the first call not taken whole ends it (logged).
void handle_keyboard_record(std::span<const uint8_t> record, base::TabletLog* log = nullptr);

// The keys of a shortcut code in pressing order; none for a code without a shortcut.
std::span<const uint16_t> shortcut_keys(uint8_t code);

// The shortcut of a command code: 2 mute, 3 volume down, 4 volume up, 5 play/pause,
// 6 Win+Shift+S, 7 Win+D; any other code is logged and sends nothing.
void press_shortcut(uint8_t code, base::TabletLog* log = nullptr);

}  // namespace ovelt::input

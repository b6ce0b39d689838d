// Injected input: touch contacts (InitializeTouchInjection, InjectTouchInput) and key events
// (SendInput), with the records those calls take.
#pragma once

#include <cstdint>
#include <span>

#include "platform/error.h"
#include "platform/geometry.h"

namespace ovelt::platform {

// POINTER_INFO, field for field.
struct PointerInfo {
  uint32_t pointer_type = 0;
  uint32_t pointer_id = 0;
  uint32_t frame_id = 0;
  uint32_t pointer_flags = 0;
  uintptr_t source_device = 0;
  uintptr_t hwnd_target = 0;
  Point pixel_location;
  Point himetric_location;
  Point pixel_location_raw;
  Point himetric_location_raw;
  uint32_t time = 0;
  uint32_t history_count = 0;
  int32_t input_data = 0;
  uint32_t key_states = 0;
  uint64_t performance_count = 0;
  uint32_t button_change_type = 0;
  friend bool operator==(const PointerInfo&, const PointerInfo&) = default;
};

// POINTER_TOUCH_INFO, field for field.
struct PointerTouchInfo {
  PointerInfo pointer_info;
  uint32_t touch_flags = 0;
  uint32_t touch_mask = 0;
  Rect contact;
  Rect contact_raw;
  uint32_t orientation = 0;
  uint32_t pressure = 0;
  friend bool operator==(const PointerTouchInfo&, const PointerTouchInfo&) = default;
};

// The Windows values of these calls carry the Windows name behind WIN_, so that they never meet
// the macros of <windows.h>, which any file may include first.
inline constexpr uint32_t WIN_PT_TOUCH = 2;
inline constexpr uint32_t WIN_POINTER_FLAG_INRANGE = 0x00000002;
inline constexpr uint32_t WIN_POINTER_FLAG_INCONTACT = 0x00000004;
inline constexpr uint32_t WIN_POINTER_FLAG_CANCELED = 0x00008000;
inline constexpr uint32_t WIN_POINTER_FLAG_DOWN = 0x00010000;
inline constexpr uint32_t WIN_POINTER_FLAG_UPDATE = 0x00020000;
inline constexpr uint32_t WIN_POINTER_FLAG_UP = 0x00040000;
inline constexpr uint32_t WIN_TOUCH_MASK_CONTACTAREA = 0x00000001;
inline constexpr uint32_t WIN_TOUCH_FEEDBACK_DEFAULT = 0x1;

// InitializeTouchInjection(max_count, feedback_mode). Systems without touch injection (Wine,
// older Windows) lack the function; the call then fails with the error of looking it up. A
// failure carries the thread's last error as its code.
Result<void> initialize_touch_injection(uint32_t max_count, uint32_t feedback_mode);

// InjectTouchInput(number of contacts, contacts); lacking the function, as above.
Result<void> inject_touch_input(std::span<const PointerTouchInfo> contacts);

// KEYBDINPUT, field for field.
struct KeyboardInput {
  uint16_t vk = 0;
  uint16_t scan = 0;
  uint32_t flags = 0;
  uint32_t time = 0;
  uintptr_t extra_info = 0;
  friend bool operator==(const KeyboardInput&, const KeyboardInput&) = default;
};

// INPUT with its keyboard member: the only kind of input the program sends.
struct Input {
  uint32_t type = 0;
  KeyboardInput ki;
  friend bool operator==(const Input&, const Input&) = default;
};

inline constexpr uint32_t WIN_INPUT_KEYBOARD = 1;
inline constexpr uint32_t WIN_KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr uint32_t WIN_KEYEVENTF_KEYUP = 0x0002;
inline constexpr uint32_t WIN_KEYEVENTF_UNICODE = 0x0004;

// sizeof(INPUT) in a 64-bit program.
inline constexpr int32_t INPUT_SIZE = 40;

// SendInput(number of events, events, input_size): the number of events the system took.
uint32_t send_input(std::span<const Input> inputs, int32_t input_size);

}  // namespace ovelt::platform

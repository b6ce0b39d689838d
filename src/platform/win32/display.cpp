/*
 * Lists display devices, reads their modes and changes them through Win32, copying between the
 * platform's records and the native structures. A change can be made in two steps:
 * change_display_settings_ex stores each display's mode when its flags say so, then
 * apply_display_settings puts the stored modes into effect together.
 */
#include "platform/display.h"

#include <windows.h>

#include <algorithm>

namespace ovelt::platform {
namespace {

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

template <size_t N, size_t M>
void copy_units(std::array<char16_t, N>& to, const WCHAR (&from)[M]) {
  // The whole array is copied, terminator included, so both sides must have the same length.
  static_assert(N == M);
  std::copy(std::begin(from), std::end(from), to.begin());
}

DEVMODEW devmode_of(const DisplayMode& mode) {
  DEVMODEW record{};
  record.dmSize = sizeof(DEVMODEW);
  // Tells Windows which of the members below to use; a member whose bit is not set is ignored.
  record.dmFields = mode.fields;
  record.dmPosition.x = mode.position_x;
  record.dmPosition.y = mode.position_y;
  record.dmDisplayOrientation = mode.display_orientation;
  record.dmPelsWidth = mode.pels_width;
  record.dmPelsHeight = mode.pels_height;
  return record;
}

}  // namespace

// With 2-byte units: 4 + 64 + 256 + 4 + 256 + 256 = 840.
static_assert(sizeof(DISPLAY_DEVICEW) == 840);
static_assert(sizeof(DEVMODEW) == 220);

std::optional<DisplayDeviceRecord> enum_display_devices(const char16_t* device, uint32_t index) {
  DISPLAY_DEVICEW record{};
  record.cb = sizeof(record);
  // Fails once the index is past the last device, so a caller can count up from 0 until nullopt.
  if (!EnumDisplayDevicesW(wide(device), index, &record, 0)) return std::nullopt;
  DisplayDeviceRecord out;
  copy_units(out.device_name, record.DeviceName);
  out.state_flags = record.StateFlags;
  copy_units(out.device_id, record.DeviceID);
  return out;
}

std::optional<DisplayMode> enum_display_settings(const char16_t* device, uint32_t mode_index) {
  DEVMODEW record{};
  record.dmSize = sizeof(record);
  if (!EnumDisplaySettingsW(wide(device), mode_index, &record)) return std::nullopt;
  DisplayMode out;
  out.fields = record.dmFields;
  out.position_x = record.dmPosition.x;
  out.position_y = record.dmPosition.y;
  out.display_orientation = record.dmDisplayOrientation;
  out.pels_width = record.dmPelsWidth;
  out.pels_height = record.dmPelsHeight;
  return out;
}

int32_t change_display_settings_ex(const char16_t* device, const DisplayMode& mode,
                                   uint32_t flags) {
  DEVMODEW record = devmode_of(mode);
  return ChangeDisplaySettingsExW(wide(device), &record, nullptr, flags, nullptr);
}

int32_t apply_display_settings() {
  // With neither device nor mode given, Windows applies the settings stored in the registry.
  return ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
}

}  // namespace ovelt::platform

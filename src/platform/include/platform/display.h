// Display devices and their modes: EnumDisplayDevicesW, EnumDisplaySettingsW and
// ChangeDisplaySettingsExW, with the fields of their records that the program reads or sets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ovelt::platform {

// The Windows values of these calls carry the Windows name behind WIN_, so that they never meet
// the macros of <windows.h>, which any file may include first.

// The fields of DISPLAY_DEVICEW that the program reads, as the raw UTF-16 arrays the call fills.
struct DisplayDeviceRecord {
  std::array<char16_t, 32> device_name{};
  uint32_t state_flags = 0;
  std::array<char16_t, 128> device_id{};
};

inline constexpr uint32_t WIN_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1;

// EnumDisplayDevicesW(device or NULL, index, record, 0) with a zeroed record whose cb is 840.
// The device name is NUL-terminated UTF-16; nothing when the call fails.
std::optional<DisplayDeviceRecord> enum_display_devices(const char16_t* device, uint32_t index);

// The fields of DEVMODEW that the program reads or sets; every other field is 0, dmSize is 220.
struct DisplayMode {
  uint32_t fields = 0;
  int32_t position_x = 0;
  int32_t position_y = 0;
  uint32_t display_orientation = 0;
  uint32_t pels_width = 0;
  uint32_t pels_height = 0;
};

inline constexpr uint32_t WIN_DM_POSITION = 0x00000020;
inline constexpr uint32_t WIN_DM_DISPLAYORIENTATION = 0x00000080;
inline constexpr uint32_t WIN_DM_PELSWIDTH = 0x00080000;
inline constexpr uint32_t WIN_DM_PELSHEIGHT = 0x00100000;

// The mode index of EnumDisplaySettingsW that asks for the current mode.
inline constexpr uint32_t WIN_ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;

// EnumDisplaySettingsW(device, mode index, record); nothing when the call fails.
std::optional<DisplayMode> enum_display_settings(const char16_t* device, uint32_t mode_index);

inline constexpr int32_t WIN_DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr uint32_t WIN_CDS_UPDATEREGISTRY = 0x00000001;
inline constexpr uint32_t WIN_CDS_NORESET = 0x10000000;

// ChangeDisplaySettingsExW(device, record, NULL, flags, NULL): its result.
int32_t change_display_settings_ex(const char16_t* device, const DisplayMode& mode, uint32_t flags);

// ChangeDisplaySettingsExW(NULL, NULL, NULL, 0, NULL): applies the stored changes of all
// displays; its result.
int32_t apply_display_settings();

}  // namespace ovelt::platform

/*
 * Answers questions about display devices by turning UTF-8 names into UTF-16 and asking the
 * platform layer. Size and rectangle both come from current_mode, so a failed query gives zeros
 * there rather than an error.
 */
#include "display/display_query.h"

#include "platform/unicode.h"

namespace ovelt::screen {

std::u16string wide_name(std::string_view name) { return utf8_to_utf16(name); }

std::optional<platform::DisplayDeviceRecord> display_device(const std::optional<std::string>& name,
                                                            uint32_t index) {
  if (!name) return platform::enum_display_devices(nullptr, index);
  const std::u16string wide = wide_name(*name);
  return platform::enum_display_devices(wide.c_str(), index);
}

bool has_virtual_monitor(const std::string& name) {
  // Given a device name, the call lists that device's monitors, and index 0 is the first.
  const auto monitor = display_device(name, 0);
  return monitor &&
         utf16_until_nul(monitor->device_id).find(VIRTUAL_MONITOR_ID_MARK) != std::string::npos;
}

platform::DisplayMode current_mode(const std::string& name) {
  const std::u16string wide = wide_name(name);
  return platform::enum_display_settings(wide.c_str(), platform::WIN_ENUM_CURRENT_SETTINGS)
      .value_or(platform::DisplayMode{});
}

DisplaySize display_size(const std::string& name) {
  const auto mode = current_mode(name);
  return DisplaySize{mode.pels_width, mode.pels_height};
}

DisplayRect display_rect(const std::string& name) {
  const auto mode = current_mode(name);
  // A display 1920 wide at x = -1920 has its right edge at 0.
  return DisplayRect{mode.position_x, mode.position_y,
                     wrapping_add(mode.position_x, mode.pels_width),
                     wrapping_add(mode.position_y, mode.pels_height)};
}

}  // namespace ovelt::screen

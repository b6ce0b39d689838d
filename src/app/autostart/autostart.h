// Start with Windows: one value under the current user's Run key, present exactly while the
// setting is on.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ovelt::app {

inline constexpr char16_t RUN_KEY[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char16_t RUN_VALUE_NAME[] = u"Ovelt";

// True when the Run value exists as a plain string (RegGetValueW with RRF_RT_REG_SZ and
// RRF_NOEXPAND succeeds: an expandable string is another type). Any
// failure of the query counts as off.
bool autostart_enabled();

// On: writes the Run value with the running executable's path (nothing happens when the system
// cannot tell the path). Off: deletes it. A refused change is logged; the caller learns nothing.
void set_autostart(bool on);

// Rewrites the Run value with the current path when it exists, so that it follows a moved
// executable. It never creates the value.
void refresh_autostart();

// The Run value's data for an executable path: "\"<path>\" --arka-planda" as UTF-16LE units
// followed by one NUL unit, so 2 × (units + 1) bytes.
std::vector<uint8_t> run_value_data(std::string_view executable_path);

}  // namespace ovelt::app

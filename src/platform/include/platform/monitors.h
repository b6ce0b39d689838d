// Monitors of the desktop: MonitorFromPoint, MonitorFromWindow and GetMonitorInfoW.
#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "platform/window.h"

namespace ovelt::platform {

using MonitorHandle = uintptr_t;  // HMONITOR; 0 is none

// The Windows values carry the Windows name behind WIN_ (see display.h).
inline constexpr uint32_t WIN_MONITOR_DEFAULTTONULL = 0;
inline constexpr uint32_t WIN_MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr uint32_t WIN_MONITOR_DEFAULTTONEAREST = 2;

MonitorHandle monitor_from_point(Point point, uint32_t flags);           // MonitorFromPoint
MonitorHandle monitor_from_window(WindowHandle window, uint32_t flags);  // MonitorFromWindow

// MONITORINFO, field for field.
struct MonitorInfo {
  uint32_t size = 0;  // cbSize
  Rect monitor;
  Rect work;
  uint32_t flags = 0;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

inline constexpr uint32_t MONITORINFO_SIZE = 40;  // sizeof(MONITORINFO)
inline constexpr uint32_t WIN_MONITORINFOF_PRIMARY = 0x1;

// GetMonitorInfoW(monitor, info); the info's size is read, the rest filled.
bool get_monitor_info(MonitorHandle monitor, MonitorInfo& info);

}  // namespace ovelt::platform

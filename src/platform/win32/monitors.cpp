/*
 * Finds the monitor for a point or window and reads its rectangles, converting between the
 * program's types and the Win32 ones.
 */
#include "platform/monitors.h"

#include <windows.h>

namespace ovelt::platform {

static_assert(sizeof(MONITORINFO) == MONITORINFO_SIZE);

MonitorHandle monitor_from_point(Point point, uint32_t flags) {
  return reinterpret_cast<MonitorHandle>(MonitorFromPoint(POINT{point.x, point.y}, flags));
}

MonitorHandle monitor_from_window(WindowHandle window, uint32_t flags) {
  return reinterpret_cast<MonitorHandle>(MonitorFromWindow(reinterpret_cast<HWND>(window), flags));
}

bool get_monitor_info(MonitorHandle monitor, MonitorInfo& info) {
  // Room for the larger MONITORINFOEXW too, whatever size the caller names.
  MONITORINFOEXW room{};
  MONITORINFO& native = room;
  // The caller's size tells Windows which structure to fill, MONITORINFO or MONITORINFOEXW;
  // another size makes the call fail.
  native.cbSize = info.size;
  // A failure returns before the first write to info, so the caller's values stay as they were.
  if (GetMonitorInfoW(reinterpret_cast<HMONITOR>(monitor), &native) == FALSE) return false;
  info.size = native.cbSize;
  info.monitor = Rect{native.rcMonitor.left, native.rcMonitor.top, native.rcMonitor.right,
                      native.rcMonitor.bottom};
  info.work =
      Rect{native.rcWork.left, native.rcWork.top, native.rcWork.right, native.rcWork.bottom};
  info.flags = native.dwFlags;
  return true;
}

}  // namespace ovelt::platform

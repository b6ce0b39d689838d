// Control of the simulated notification area, for tests. Only the Linux build has it.
//
// The tray lives in the process that builds it (the program's main thread, or a test). The
// user's clicks that a test scripts here wait in a queue until that thread calls
// platform::dispatch_tray_events, which delivers them as the Windows message loop would.
//
// Another process of the run (a test driving the whole program) sees and clicks the tray
// through two files in the simulated desktop's folder (sim.h), looked at by every
// dispatch_tray_events:
//   tray-menu.txt    the menu of the newest icon shown, rewritten when it changes: one line per
//                    entry, "<item|check|separator> <mark 0|1> <id> <text>";
//   tray-clicks.txt  ids of items to choose, one a line, in order; the next dispatch takes the
//                    file away and queues them as clicks. Write it whole and rename it into
//                    place, so that it is never read half written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray.h"

namespace ovelt::sim {

// One entry of a tray icon's menu as the menu shows it.
struct SimMenuEntry {
  enum class Kind : uint8_t { Plain, Check, Separator };
  Kind kind = Kind::Plain;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
};

struct SimPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct SimTrayIcon {
  std::string tooltip;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  std::vector<SimMenuEntry> menu;
  // Where the menu opened each time, in order (the cursor's position then).
  std::vector<SimPoint> menu_openings;
};

// The tray icons shown now, oldest first.
std::vector<SimTrayIcon> tray_icons();

// The pointer's position, where a menu opens (0, 0 at first).
void set_cursor_position(int32_t x, int32_t y);

// The user chooses the item with this id in the menu of the icon that shows it.
void click_tray_menu_item(std::string_view id);

// A mouse event over the newest tray icon.
void send_tray_icon_event(const platform::TrayIconEvent& event);

// Explorer restarts: every icon leaves the notification area, which then announces itself
// anew (the "TaskbarCreated" message); the icons come back at the next dispatch.
void restart_taskbar();

// Failures of the facility's calls in this process, until changed: appending items (every
// entry but the first of a menu fails, so an append of several entries puts one in and must
// take it out again), making an icon from pixels, and adding the icon to the notification
// area.
struct TrayFaults {
  bool append = false;
  bool icon = false;
  bool build = false;
};
void set_tray_faults(TrayFaults faults);

}  // namespace ovelt::sim

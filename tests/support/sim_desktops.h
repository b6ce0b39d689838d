// Simulated desktops that several test programs, the fuzz targets and the benchmarks start
// from, and a change of one display of the current desktop. Only the Linux build has the
// simulated desktop; this header needs nothing of GoogleTest.
#pragma once

#include <functional>
#include <string>

#include "sim/sim_display.h"

namespace ovelt::testkit {

// The screens of the tablet's desktop.
inline constexpr const char* PRIMARY_NAME = "\\\\.\\DISPLAY1";
inline constexpr const char* TABLET_NAME = "\\\\.\\DISPLAY2";

// The default desktop (the primary screen, 1920x1080 at the origin) and the virtual screen
// attached to its right: the driver's monitor, 1280x800 at (1920, 0).
inline sim::SimDesktop desktop_with_tablet_screen() {
  sim::SimDesktop desktop = sim::default_desktop();
  sim::SimDisplay tablet;
  tablet.name = TABLET_NAME;
  tablet.monitor_id = sim::VIRTUAL_MONITOR_ID;
  tablet.modes = {{1280, 800}};
  tablet.attached = true;
  tablet.x = 1920;
  tablet.width = 1280;
  tablet.height = 800;
  desktop.displays.push_back(tablet);
  return desktop;
}

// Changes the displays with this name in the desktop.
inline void change_display(sim::SimDesktop& desktop, const std::string& name,
                           const std::function<void(sim::SimDisplay&)>& change) {
  for (auto& d : desktop.displays) {
    if (d.name == name) change(d);
  }
}

// Changes the displays with this name in the current desktop, in one step.
inline void update_display(const std::string& name,
                           const std::function<void(sim::SimDisplay&)>& change) {
  sim::update_desktop([&](sim::SimDesktop& desktop) { change_display(desktop, name, change); });
}

// The default desktop and the virtual display driver, whose screen an earlier run left
// attached at 1920x1200 to the right of the primary screen.
struct LeftoverScreen {
  sim::SimDesktop desktop;
  std::string name;  // the virtual screen's
};
inline LeftoverScreen desktop_with_leftover_screen() {
  LeftoverScreen leftover{sim::default_desktop(), {}};
  leftover.name = sim::add_virtual_driver(leftover.desktop, {{1920, 1200}});
  change_display(leftover.desktop, leftover.name, [](sim::SimDisplay& d) {
    d.attached = true;
    d.x = 1920;
    d.width = 1920;
    d.height = 1200;
  });
  return leftover;
}

}  // namespace ovelt::testkit

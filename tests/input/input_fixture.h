// A simulated desktop for the tablet input tests: the primary screen (1920x1080 at the origin,
// its work area 40 pixels short for a taskbar) and the attached virtual screen (1280x800 at
// 1920, 0), no windows, no recorded input, no failures, and a log of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "log_messages.h"
#include "sim/sim.h"
#include "sim/sim_display.h"
#include "sim/sim_faults.h"
#include "sim/sim_injection.h"
#include "sim/sim_windows.h"

namespace ovelt::testing {

inline constexpr const char* PRIMARY_NAME = "\\\\.\\DISPLAY1";
inline constexpr const char* TABLET_NAME = "\\\\.\\DISPLAY2";

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    sim::set_desktop(desktop);
    sim::clear_desktop_windows();
    sim::set_work_area_insets(PRIMARY_NAME, {0, 0, 0, 40});
    sim::clear_input_calls();
    sim::set_touch_initialization_failure(std::nullopt);
    sim::set_touch_injection_failure(std::nullopt);
    sim::set_send_input_limit(std::nullopt);
    sim::fail_calls(sim::THREAD_START_CALL, 0, 0);
  }

  // Moves or resizes a display of the simulated desktop.
  static void place_display(const std::string& name, int32_t x, int32_t y, uint32_t width,
                            uint32_t height) {
    sim::update_desktop([&](sim::SimDesktop& desktop) {
      for (auto& d : desktop.displays) {
        if (d.name != name) continue;
        d.x = x;
        d.y = y;
        d.width = width;
        d.height = height;
      }
    });
  }

  static void detach_display(const std::string& name) {
    sim::update_desktop([&](sim::SimDesktop& desktop) {
      for (auto& d : desktop.displays) {
        if (d.name == name) d.attached = false;
      }
    });
  }

  TestLog log;
};

}  // namespace ovelt::testing

// A simulated desktop for the tablet input tests: the primary screen (1920x1080 at the origin,
// its work area 40 pixels short for a taskbar) and the attached virtual screen (1280x800 at
// 1920, 0), no windows, no recorded input, no failures, and a log of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sim.h"
#include "sim/sim_faults.h"
#include "sim/sim_injection.h"
#include "sim/sim_windows.h"
#include "support/sim_desktops.h"
#include "support/test_log.h"

namespace ovelt::testing {

// A window of the simulated desktop with this title, on the primary screen unless placed.
inline sim::SimWindow titled(std::u16string title, platform::Rect rect = {100, 100, 900, 700}) {
  sim::SimWindow w;
  w.title = std::move(title);
  w.rect = rect;
  return w;
}

// A rectangle on the tablet's screen.
inline constexpr platform::Rect ON_TABLET{2000, 100, 2600, 500};

// A window handle as the tablet's messages carry it: eight bytes, most significant first.
inline void append_be64(std::vector<uint8_t>& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// An entry of the window list message, and the message of these entries.
struct ListedWindow {
  platform::WindowHandle handle;
  uint8_t on_tablet;
  std::string title;
};
inline std::vector<uint8_t> window_list_message(const std::vector<ListedWindow>& entries) {
  std::vector<uint8_t> out = {0xFE, static_cast<uint8_t>(entries.size())};
  for (const auto& e : entries) {
    append_be64(out, e.handle);
    out.push_back(e.on_tablet);
    out.push_back(static_cast<uint8_t>(e.title.size()));
    out.insert(out.end(), e.title.begin(), e.title.end());
  }
  return out;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::set_desktop(desktop_with_tablet_screen());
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
    update_display(name, [&](sim::SimDisplay& d) {
      d.x = x;
      d.y = y;
      d.width = width;
      d.height = height;
    });
  }

  static void detach_display(const std::string& name) {
    update_display(name, [](sim::SimDisplay& d) { d.attached = false; });
  }

  TestLog log;
};

}  // namespace ovelt::testing

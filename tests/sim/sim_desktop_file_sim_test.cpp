// The simulated desktop's file format, which tests and the demo write by hand.
#include <gtest/gtest.h>

#include "sim/sim_display.h"

namespace ovelt {
namespace {

TEST(SimDesktopFile, ReadsAHandWrittenDesktop) {
  const auto desktop = sim::parse_desktop(
      "# two screens and the driver\n"
      "\n"
      "adapter vendor=0x10DE\r\n"
      "display name=\\\\.\\DISPLAY1 monitor=MONITOR\\ABC modes=1920x1080,1280x720 attached=1 "
      "width=1920 height=1080\n"
      "display  name=\\\\.\\DISPLAY2   monitor=MONITOR\\MTT1337\\1 modes=2560x1600 "
      "scale=-2,0,4\n"
      "device inst=7 ids=Root\\MttVDD;PCI\\VEN%20X driver=1\n"
      "driver delay_ms=1500 pipe=0\n"
      "refuse call=SetupDiGetINFClassW code=5\n");
  ASSERT_EQ(desktop.adapters.size(), 1u);
  EXPECT_EQ(desktop.adapters[0].vendor_id, 0x10DEu);
  ASSERT_EQ(desktop.displays.size(), 2u);
  EXPECT_EQ(desktop.displays[0].name, "\\\\.\\DISPLAY1");
  EXPECT_EQ(desktop.displays[0].modes, (std::vector<sim::SimSize>{{1920, 1080}, {1280, 720}}));
  EXPECT_TRUE(desktop.displays[0].attached);
  EXPECT_FALSE(desktop.displays[1].attached);
  EXPECT_EQ(desktop.displays[1].scale_min, -2);
  EXPECT_EQ(desktop.displays[1].scale_max, 4);
  ASSERT_EQ(desktop.devices.size(), 1u);
  EXPECT_EQ(desktop.devices[0].inst, 7u);
  EXPECT_EQ(desktop.devices[0].hardware_ids,
            (std::vector<std::string>{"Root\\MttVDD", "PCI\\VEN X"}));
  EXPECT_EQ(desktop.driver.delay_ms, 1500);
  EXPECT_FALSE(desktop.driver.pipe);
  EXPECT_EQ(desktop.refused_calls.at("SetupDiGetINFClassW"), 5u);
}

TEST(SimDesktopFile, WritesWhatItReads) {
  sim::SimDesktop desktop = sim::default_desktop();
  sim::add_virtual_driver(desktop, {{1920, 1200}});
  desktop.displays[0].forced = sim::SimSize{800, 600};
  desktop.displays[0].stored = sim::SimStoredMode{true, -5, 3, 800, 600, 3};
  desktop.displays[1].dxgi_rotation = 0xFFFFFFFF;
  desktop.devices[0].hardware_ids.push_back("with space;and%");
  desktop.driver.reload_name = "\\\\.\\DISPLAY 9";
  desktop.driver.ready_at = -12345678901234;
  const std::string text = sim::format_desktop(desktop);
  EXPECT_EQ(sim::format_desktop(sim::parse_desktop(text)), text);
  EXPECT_EQ(sim::parse_desktop(text).devices[0].hardware_ids.back(), "with space;and%");
}

}  // namespace
}  // namespace ovelt

// A fresh simulated desktop for each test, in virtual time, with a log folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "display/mode_offer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "sim/sim.h"
#include "sim/sim_display.h"
#include "sim/sim_files.h"
#include "support/sim_desktops.h"
#include "support/test_env.h"
#include "support/test_log.h"

namespace ovelt {

using namespace ovelt::screen;

class SimDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::use_virtual_clock(true);
    sim::set_desktop(sim::default_desktop());
    sim::clear_journal();
    std::error_code ignored;
    std::filesystem::remove_all(sim::state_dir() + "/drive_c", ignored);
    sim::set_file_fault(DRIVER_SETTINGS_PATH, {});
    start_ = sim::virtual_clock_offset();
  }
  void TearDown() override { sim::use_virtual_clock(false); }

  // An attached screen on adapter 0.
  static sim::SimDisplay screen(std::string name, int32_t x, uint32_t width, uint32_t height) {
    sim::SimDisplay d;
    d.name = std::move(name);
    d.monitor_id = "MONITOR\\SIM0002\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
    d.modes = {{width, height}};
    d.attached = true;
    d.x = x;
    d.width = width;
    d.height = height;
    return d;
  }

  // The default desktop plus the virtual display driver offering these modes.
  std::string install_driver(std::vector<sim::SimSize> modes) {
    std::string name;
    sim::update_desktop([&](sim::SimDesktop& desktop) {
      name = sim::add_virtual_driver(desktop, std::move(modes));
    });
    return name;
  }

  sim::SimDisplay display_named(const std::string& name) {
    auto d = sim::display(name);
    EXPECT_TRUE(d.has_value()) << name;
    return d.value_or(sim::SimDisplay{});
  }

  std::string settings_file() const { return sim::host_path(DRIVER_SETTINGS_PATH); }

  void write_settings(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(settings_file()).parent_path());
    testkit::write_whole_file(settings_file(), text);
  }

  std::optional<std::string> settings() const { return testkit::read_whole_file(settings_file()); }

  // The log's messages, without their time column.
  std::vector<std::string> log_messages() const { return log_.messages(); }

  // Virtual time slept since the test began.
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(sim::virtual_clock_offset() -
                                                                 start_);
  }

 private:
  testkit::TestLog log_;
  std::chrono::nanoseconds start_{};
};

}  // namespace ovelt

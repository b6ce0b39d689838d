#include "driver/driver_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "main/command_line.h"
#include "main/startup.h"
#include "platform/files.h"
#include "sim/sim.h"
#include "sim/sim_display.h"
#include "support/log_file.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::screen;

namespace {

using Calls = std::vector<std::string>;

class DriverModesTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::set_desktop(sim::default_desktop());
    sim::clear_journal();
    testkit::write_whole_file(inf_, "[Version]\nSignature=\"$Windows NT$\"\nClass=Display\n");
  }

  // The command line as main reads it: the mode's exit code, nothing when the window would start.
  std::optional<int> run(std::vector<std::string> args) {
    args.insert(args.begin(), "ovelt");
    return app::run_driver_mode(app::read_command_line(args));
  }

  void add_device(std::vector<std::string> ids, bool driver = false) {
    sim::update_desktop([&](sim::SimDesktop& desktop) {
      uint32_t inst = 1;
      for (const auto& d : desktop.devices) inst = std::max(inst, d.inst + 1);
      desktop.devices.push_back(sim::SimDevice{inst, std::move(ids), driver});
    });
  }

  void refuse(const std::string& call, uint32_t code) {
    sim::update_desktop([&](sim::SimDesktop& desktop) { desktop.refused_calls[call] = code; });
  }

  std::vector<sim::SimDevice> driver_devices() {
    std::vector<sim::SimDevice> found;
    for (const auto& d : sim::desktop().devices) {
      for (const auto& id : d.hardware_ids) {
        if (id == "Root\\MttVDD") found.push_back(d);
      }
    }
    return found;
  }

  std::string log() const { return testkit::read_log(appdata_.path()).value_or(""); }

  // The log's only line, without its time column.
  std::string log_message() const { return testkit::log_message(log()); }

  testkit::TempDir appdata_;
  testkit::ScopedEnv appdata_env_{"APPDATA", appdata_.path()};
  testkit::TempDir files_;
  std::string inf_ = files_.file("MttVDD.inf");
};

const Calls PRESENCE_CALLS_ONE_DEVICE = {"SetupDiGetClassDevsW", "SetupDiEnumDeviceInfo",
                                         "SetupDiGetDeviceRegistryPropertyW",
                                         "SetupDiEnumDeviceInfo", "SetupDiDestroyDeviceInfoList"};

TEST_F(DriverModesTest, ArgumentsThatAreNoMode) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--surucu-kur"},
      {"--surucu-kaldir"},
      {"--SURUCU-VAR-MI"},
      {"--SURUCU-KUR", "x.inf"},
      {"--Surucu-Kaldir", "x.inf"},
      {"--arka-planda"},
      {"surucu-var-mi"},
      {"--surucu-var-mi "},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(run(args), std::nullopt) << testing::PrintToString(args);
  }
  EXPECT_TRUE(sim::setup_calls().empty());
  EXPECT_EQ(log(), "");
}

TEST_F(DriverModesTest, PresenceTest) {
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    bool driver;
    int expected;
  };
  const std::string long_id(600, 'X');
  const Case cases[] = {
      {"no node", {}, false, 1},
      {"a node with the id", {"Root\\MttVDD"}, true, 0},
      {"a node that is not present", {"Root\\MttVDD"}, false, 0},
      {"the id in upper case", {"ROOT\\MTTVDD"}, false, 0},
      {"the id among others", {"PCI\\VEN_1234", "root\\mttvdd"}, false, 0},
      {"the id inside another", {"Root\\MttVDD2", "XRoot\\MttVDD"}, false, 1},
      {"a list longer than 1024 bytes", {long_id, "Root\\MttVDD"}, false, 1},
      {"a list that just fits", {std::string(498, 'X'), "Root\\MttVDD"}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::set_desktop(sim::default_desktop());
    if (!c.ids.empty()) add_device(c.ids, c.driver);
    EXPECT_EQ(run({"--surucu-var-mi"}), c.expected);
    EXPECT_EQ(run({"--surucu-var-mi", "--surucu-kur", "x.inf"}), c.expected);
  }
  EXPECT_EQ(log(), "");  // the presence test writes no log line
}

TEST_F(DriverModesTest, PresenceTestWhenTheDevicesCannotBeListed) {
  add_device({"Root\\MttVDD"}, true);
  refuse("SetupDiGetClassDevsW", 5);
  EXPECT_EQ(run({"--surucu-var-mi"}), 1);
}

TEST_F(DriverModesTest, InstallCreatesTheDeviceNodeThenTheDriver) {
  EXPECT_EQ(run({"--surucu-kur", inf_}), 0);
  EXPECT_EQ(
      sim::setup_calls(),
      (Calls{"SetupDiGetClassDevsW", "SetupDiEnumDeviceInfo", "SetupDiGetDeviceRegistryPropertyW",
             "SetupDiEnumDeviceInfo", "SetupDiDestroyDeviceInfoList", "SetupDiGetINFClassW",
             "SetupDiCreateDeviceInfoList", "SetupDiCreateDeviceInfoW",
             "SetupDiSetDeviceRegistryPropertyW", "SetupDiCallClassInstaller/DIF_REGISTERDEVICE",
             "SetupDiDestroyDeviceInfoList", "UpdateDriverForPlugAndPlayDevicesW"}));
  const auto devices = driver_devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].hardware_ids, std::vector<std::string>{"Root\\MttVDD"});
  EXPECT_TRUE(devices[0].driver);
  EXPECT_EQ(log_message(), "--surucu-kur " + inf_ + ": tamam\n");
  EXPECT_EQ(run({"--surucu-var-mi"}), 0);
}

TEST_F(DriverModesTest, InstallWithAnExistingNodeOnlyUpdatesTheDriver) {
  add_device({"ROOT\\MTTVDD"}, false);  // registered earlier, not present, no driver
  EXPECT_EQ(run({"--surucu-kur", inf_, "extra"}), 0);
  Calls expected = PRESENCE_CALLS_ONE_DEVICE;
  expected.insert(expected.end() - 1,
                  {"SetupDiGetDeviceRegistryPropertyW", "SetupDiEnumDeviceInfo"});
  expected.push_back("UpdateDriverForPlugAndPlayDevicesW");
  EXPECT_EQ(sim::setup_calls(), expected);
  EXPECT_EQ(sim::desktop().devices.size(), 2u);
}

TEST_F(DriverModesTest, ARelativeInfPathReachesTheDriverCallsInFull) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(files_.path());
  EXPECT_EQ(run({"--surucu-kur", "MttVDD.inf"}), 0);
  ASSERT_EQ(driver_devices().size(), 1u);
  EXPECT_TRUE(driver_devices()[0].driver);
  EXPECT_EQ(log_message(), "--surucu-kur MttVDD.inf: tamam\n");
  EXPECT_EQ(run({"--surucu-kaldir", "MttVDD.inf"}), 0);
  std::filesystem::current_path(before);
  EXPECT_EQ(sim::inf_paths(), (Calls{inf_, inf_}));
}

TEST_F(DriverModesTest, AFailedUpdateIsRetriedWithoutANewNode) {
  refuse("UpdateDriverForPlugAndPlayDevicesW", 5);
  EXPECT_EQ(run({"--surucu-kur", inf_}), 2);
  EXPECT_EQ(driver_devices().size(), 1u);
  sim::update_desktop([](sim::SimDesktop& desktop) { desktop.refused_calls.clear(); });
  sim::clear_journal();
  EXPECT_EQ(run({"--surucu-kur", inf_}), 0);
  const auto calls = sim::setup_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetupDiCreateDeviceInfoW"), 0);
  EXPECT_EQ(driver_devices().size(), 1u);
  EXPECT_TRUE(driver_devices()[0].driver);
}

TEST_F(DriverModesTest, TheFirstRefusedInstallCallEndsTheModeWithItsHresult) {
  struct Case {
    const char* call;
    uint32_t code;
    const char* logged;
    bool destroys_the_new_set;
  };
  const Case cases[] = {
      {"SetupDiGetINFClassW", 5, "Access is denied. (0x80070005)", false},
      {"SetupDiCreateDeviceInfoList", 5, "Access is denied. (0x80070005)", false},
      // SetupAPI's own codes by the SetupAPI rule, as FormatMessage knows them.
      {"SetupDiCreateDeviceInfoW", 0xE0000203, "The INF file is invalid. (0x800F0203)", true},
      {"UpdateDriverForPlugAndPlayDevicesW", 0xE000020B,
       "The device instance does not exist. (0x800F020B)", false},
      {"SetupDiSetDeviceRegistryPropertyW", 87, "The parameter is incorrect. (0x80070057)", true},
      {"SetupDiCallClassInstaller/DIF_REGISTERDEVICE", 5, "Access is denied. (0x80070005)", true},
      {"UpdateDriverForPlugAndPlayDevicesW", 5, "Access is denied. (0x80070005)", false},
      {"SetupDiGetINFClassW", 0, "The operation completed successfully. (0x00000000)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    sim::set_desktop(sim::default_desktop());
    std::error_code ignored;
    std::filesystem::remove(testkit::log_path(appdata_.path()), ignored);
    refuse(c.call, c.code);
    sim::clear_journal();
    EXPECT_EQ(run({"--surucu-kur", inf_}), 2);
    EXPECT_EQ(log_message(), "--surucu-kur " + inf_ + ": " + c.logged + "\n");
    const auto calls = sim::setup_calls();
    EXPECT_EQ(calls.back() == "UpdateDriverForPlugAndPlayDevicesW",
              std::string(c.call) == "UpdateDriverForPlugAndPlayDevicesW");
    if (c.destroys_the_new_set) {
      EXPECT_EQ(calls.back(), "SetupDiDestroyDeviceInfoList");
    }
  }
}

TEST_F(DriverModesTest, AFailingDestroyOfTheNewSetIsIgnored) {
  // The presence test's own destroy fails too; it is ignored there as well.
  refuse("SetupDiDestroyDeviceInfoList", 6);
  EXPECT_EQ(run({"--surucu-kur", inf_}), 0);
  EXPECT_EQ(driver_devices().size(), 1u);
}

TEST_F(DriverModesTest, RemoveTakesAwayEveryNodeAndTheDriver) {
  add_device({"Root\\MttVDD"}, true);
  add_device({"root\\mttvdd"}, false);
  sim::update_desktop([](sim::SimDesktop& desktop) { sim::add_virtual_driver(desktop, {}); });
  ASSERT_EQ(driver_devices().size(), 2u);
  sim::clear_journal();
  EXPECT_EQ(run({"--surucu-kaldir", inf_}), 0);
  const auto calls = sim::setup_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetupDiCallClassInstaller/DIF_REMOVE"), 3);
  EXPECT_EQ(calls.back(), "DiUninstallDriverW");
  EXPECT_EQ(sim::desktop().devices.size(), 1u);  // only the screen's own adapter is left
  EXPECT_EQ(sim::desktop().displays.size(), 1u);
  EXPECT_EQ(log_message(), "--surucu-kaldir " + inf_ + ": tamam\n");
}

TEST_F(DriverModesTest, RemoveWithoutANodeStillUninstallsTheDriver) {
  EXPECT_EQ(run({"--surucu-kaldir", inf_}), 0);
  EXPECT_EQ(sim::setup_calls(), (Calls{"SetupDiGetClassDevsW", "SetupDiEnumDeviceInfo",
                                       "SetupDiGetDeviceRegistryPropertyW", "SetupDiEnumDeviceInfo",
                                       "SetupDiDestroyDeviceInfoList", "DiUninstallDriverW"}));
}

TEST_F(DriverModesTest, RemoveIgnoresEveryFailureButTheDeviceList) {
  add_device({"Root\\MttVDD"}, true);
  refuse("SetupDiCallClassInstaller/DIF_REMOVE", 5);
  refuse("SetupDiDestroyDeviceInfoList", 6);
  refuse("DiUninstallDriverW", 127);
  EXPECT_EQ(run({"--surucu-kaldir", inf_}), 0);
  EXPECT_EQ(driver_devices().size(), 1u);

  refuse("SetupDiGetClassDevsW", 5);
  EXPECT_EQ(run({"--surucu-kaldir", inf_}), 2);
  EXPECT_NE(log().find("--surucu-kaldir " + inf_ + ": Access is denied. (0x80070005)\n"),
            std::string::npos);
}

// The device node outlives the process that installed it.
TEST(DriverModesAcrossRuns, InstallThenPresenceInLaterRuns) {
  testkit::TempDir desktop;
  testkit::TempDir appdata;
  testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop.path());
  testkit::ScopedEnv env("APPDATA", appdata.path());
  const std::string inf = desktop.file("MttVDD.inf");
  testkit::write_whole_file(inf, "[Version]\nClass=Display\n");
  const std::string program = testkit::ovelt_program();
  EXPECT_EQ(testkit::run_program(program, {"--surucu-var-mi"}), std::optional<int>(1));
  EXPECT_EQ(testkit::run_program(program, {"--surucu-kur", inf}), std::optional<int>(0));
  EXPECT_EQ(testkit::run_program(program, {"--surucu-var-mi"}), std::optional<int>(0));
  // The driver's display came with it, detached.
  const auto state = testkit::read_whole_file(desktop.file("desktop.state"));
  ASSERT_TRUE(state.has_value());
  EXPECT_NE(state->find("MTT1337"), std::string::npos);
  EXPECT_EQ(testkit::run_program(program, {"--surucu-kaldir", inf}), std::optional<int>(0));
  EXPECT_EQ(testkit::run_program(program, {"--surucu-var-mi"}), std::optional<int>(1));
  EXPECT_EQ(testkit::run_program(program, {"--surucu-kur", desktop.file("missing.inf")}),
            std::optional<int>(2));
}

}  // namespace
}  // namespace ovelt

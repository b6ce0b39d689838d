#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "main/startup.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sim/sim.h"
#include "sim/sim_windows.h"
#include "support/log_file.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

std::string log_of(const testkit::TempDir& appdata) {
  return testkit::read_log(appdata.path()).value_or("");
}

// The first instance as the tests see it: the program's window and the single-instance mutex,
// which this process takes once and holds until it ends (like the real first instance).
class RunningInstance : public testing::Test {
 protected:
  void SetUp() override {
    static const platform::MutexOutcome held = platform::create_named_mutex("Local\\Ovelt");
    ASSERT_EQ(held.last_error, 0u) << "the mutex of this test run must be new";
    sim::create_window("Ovelt");
  }
  void TearDown() override { sim::destroy_window("Ovelt"); }

  testkit::TempDir appdata;
  testkit::ScopedEnv env{"APPDATA", appdata.path()};
};

TEST_F(RunningInstance, SecondInstanceRaisesTheFirstWindowAndEndsWithZero) {
  // The first instance may be writing this one: the second leaves it alone.
  ASSERT_TRUE(platform::create_directories(appdata.file("Ovelt")).has_value());
  const std::string folder = platform::join_path(appdata.path(), "Ovelt");
  testkit::write_whole_file(platform::join_path(folder, "tabletler.txt"), "");
  const std::string saving = platform::join_path(folder, "tabletler.txt.tmp-1-0");
  testkit::write_whole_file(saving, "new");
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {"--ip", "1.2.3.4"}),
            std::optional<int>(0));
  EXPECT_TRUE(platform::path_exists(saving));
  EXPECT_EQ(sim::window_operations("Ovelt"),
            (std::vector<std::string>{"show", "restore", "foreground"}));
  // Only the start line: the second instance leaves the virtual screen alone.
  const std::string log = log_of(appdata);
  EXPECT_EQ(log.substr(7), " süreç açıldı\n");
  EXPECT_LT(std::stoi(log.substr(0, 7)), 1000);
}

// An Explorer window on a folder named Ovelt: neither the second instance nor hiding and
// showing the window touches it.
TEST_F(RunningInstance, AnotherWindowTitledOveltIsLeftAlone) {
  {
    std::ofstream conf(sim::state_dir() + "/windows.conf", std::ios::trunc);
    conf << "window title=Ovelt class=CabinetWClass visible=1\n";
  }
  const auto other = sim::desktop_windows();
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {}), std::optional<int>(0));
  EXPECT_EQ(sim::window_operations("Ovelt"),
            (std::vector<std::string>{"show", "restore", "foreground"}));

  app::hide_window();
  EXPECT_TRUE(sim::desktop_window(other[0])->visible);
  sim::change_desktop_window(other[0], [](sim::SimWindow& w) { w.visible = false; });
  app::show_existing_window();
  EXPECT_FALSE(sim::desktop_window(other[0])->visible);
  EXPECT_EQ(sim::window_operations("Ovelt"),
            (std::vector<std::string>{"show", "restore", "foreground", "hide", "show", "restore",
                                      "foreground"}));
  EXPECT_TRUE(sim::window_calls().empty());
  std::filesystem::remove(sim::state_dir() + "/windows.conf");
}

// A driver mode runs before the single-instance check, so it works while the program runs: the
// presence test answers 1 (no driver) where a second instance would end with 0.
TEST_F(RunningInstance, DriverModeRunsAndTouchesNothingElse) {
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {"--surucu-var-mi"}),
            std::optional<int>(1));
  EXPECT_TRUE(sim::window_operations("Ovelt").empty());
  EXPECT_EQ(log_of(appdata), "");
}

TEST(FirstInstance, RunsStartUpAndEndsThroughExitProgram) {
  // A desktop of its own, where nobody holds the mutex.
  testkit::TempDir desktop;
  testkit::TempDir appdata;
  testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop.path());
  testkit::ScopedEnv env("APPDATA", appdata.path());
  // A temporary that a killed save left: start-up, holding the mutex, removes it.
  const std::string folder = platform::join_path(appdata.path(), "Ovelt");
  ASSERT_TRUE(platform::create_directories(folder).has_value());
  testkit::write_whole_file(platform::join_path(folder, "tabletler.txt"), "");
  const std::string leftover = platform::join_path(folder, "tabletler.txt.tmp-1-0");
  testkit::write_whole_file(leftover, "killed");
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {}),
            std::optional<int>(testkit::EXIT_WITHOUT_WINDOW));
  EXPECT_FALSE(platform::path_exists(leftover));
  const std::string log = log_of(appdata);
  EXPECT_NE(log.find(" süreç açıldı\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" eski sanal ekran temizlendi\n"), std::string::npos) << log;
}

TEST(NamedMutex, SecondCreationInTheSameRunReportsAlreadyExists) {
  testkit::TempDir desktop;
  testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop.path());
  // The state folder of this process was fixed at its first use; a child with another folder
  // is a different run and does not see this process's mutexes.
  const auto first = platform::create_named_mutex("Local\\Ovelt-test-mutex");
  EXPECT_TRUE(first.handle_created);
  const auto again = platform::create_named_mutex("Local\\Ovelt-test-mutex");
  EXPECT_EQ(again.last_error, platform::ERROR_ALREADY_EXISTS_CODE);
}

}  // namespace
}  // namespace ovelt

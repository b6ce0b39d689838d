#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "main/create_app.h"
#include "main/startup.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "sim/sim.h"
#include "sim/sim_faults.h"
#include "support/log_file.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "window_fixture.h"

namespace ovelt {
namespace {

using namespace ovelt::app;
using testkit::WindowFixture;
using Operations = std::vector<std::string>;

std::string log_of(const testkit::TempDir& appdata) {
  return testkit::read_whole_file(
             platform::join_path(platform::join_path(appdata.path(), "Ovelt"), "gunluk.txt"))
      .value_or("");
}

// The program's window on the simulated desktop, for the hide and show requests.
class WindowOnDesktop : public testing::Test {
 protected:
  void SetUp() override { sim::create_window("Ovelt"); }
  void TearDown() override { sim::destroy_window("Ovelt"); }
  testkit::TempDir appdata;
  testkit::ScopedEnv env{"APPDATA", appdata.path()};
};

TEST_F(WindowOnDesktop, FirstFrameIsLoggedOnceAndTheBackgroundStartHidesAtTheSecond) {
  testkit::FakeTray tray;
  WindowFixture window(tray.handles(), true);
  EXPECT_TRUE(window.window->start_hidden);
  window.frame();
  EXPECT_TRUE(sim::window_operations("Ovelt").empty());
  window.frame();
  EXPECT_EQ(sim::window_operations("Ovelt"), Operations{"hide"});
  EXPECT_FALSE(window.window->start_hidden);
  window.frame();
  EXPECT_EQ(sim::window_operations("Ovelt"), Operations{"hide"});
  const std::string log = log_of(appdata);
  EXPECT_EQ(log.find("pencere çizildi"), log.rfind("pencere çizildi"));
  EXPECT_NE(log.find(" pencere çizildi\n"), std::string::npos) << log;
}

TEST_F(WindowOnDesktop, WithoutATrayTheBackgroundStartShowsTheWindow) {
  WindowFixture window(std::nullopt, true);
  EXPECT_FALSE(window.window->start_hidden);
  window.frame();
  window.frame();
  EXPECT_TRUE(sim::window_operations("Ovelt").empty());
}

TEST_F(WindowOnDesktop, ANormalStartHidesNothing) {
  testkit::FakeTray tray;
  WindowFixture window(tray.handles(), false);
  window.frame();
  window.frame();
  EXPECT_TRUE(sim::window_operations("Ovelt").empty());
}

TEST_F(WindowOnDesktop, CloseWithATrayIsCancelledAndHides) {
  testkit::FakeTray tray;
  WindowFixture window(tray.handles());
  // Tested in every frame, the first included.
  window.frame({0, {}, true});
  EXPECT_TRUE(window.harness.ctx().close_cancelled());
  EXPECT_EQ(sim::window_operations("Ovelt"), Operations{"hide"});
  window.frame();
  EXPECT_FALSE(window.harness.ctx().close_cancelled());
  EXPECT_EQ(sim::window_operations("Ovelt"), Operations{"hide"});
}

TEST_F(WindowOnDesktop, CloseWithoutATrayEndsTheLoop) {
  WindowFixture window;
  window.frame({0, {}, true});
  EXPECT_FALSE(window.harness.ctx().close_cancelled());
  EXPECT_TRUE(sim::window_operations("Ovelt").empty());
}

std::atomic<int> g_threads_started{0};
std::optional<Config> g_config;
std::mutex g_config_lock;

void remember_connection(CommandReceiver, Config config, std::shared_ptr<SharedState>) {
  std::lock_guard guard(g_config_lock);
  g_config = std::move(config);
  ++g_threads_started;
}

TEST_F(WindowOnDesktop, ABadCommandLineShowsFailedAndStartsNoThread) {
  g_threads_started = 0;
  toolkit::Context ctx;
  App app = create_app(ctx, false, read_config({"ovelt", "--cozunurluk", "1920X1200", "--ip"}),
                       &remember_connection);
  EXPECT_EQ(std::get<status::Failed>(copy_status(*app.shared)).message,
            "--cozunurluk 1920x1200 gibi olmalı");
  // Failed raises the window.
  EXPECT_EQ(sim::window_operations("Ovelt"), (Operations{"show", "restore", "foreground"}));
  // The receiving end is gone: commands go nowhere.
  EXPECT_FALSE(app.commands.send(window_command::TryAgain{}));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_threads_started.load(), 0);
  // Fonts were installed: the bold family exists.
  EXPECT_TRUE(ctx.fonts().families.contains(bold_family()));
}

TEST_F(WindowOnDesktop, AConnectionThreadThatCannotStartShowsFailedWithTheReason) {
  g_threads_started = 0;
  sim::fail_calls(sim::THREAD_START_CALL, EAGAIN);
  toolkit::Context ctx;
  App app = create_app(ctx, false, read_config({"ovelt"}), &remember_connection);
  EXPECT_EQ(std::get<status::Failed>(copy_status(*app.shared)).message,
            "bağlantı iş parçacığı açılamadı: " + platform::os_error(EAGAIN).text);
  EXPECT_EQ(sim::window_operations("Ovelt"), (Operations{"show", "restore", "foreground"}));
  // The receiving end went with the thread that never ran.
  EXPECT_FALSE(app.commands.send(window_command::TryAgain{}));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_threads_started.load(), 0);
}

TEST_F(WindowOnDesktop, ABadCommandLineWithTheBackgroundOptionStillShowsFailed) {
  toolkit::Context ctx;
  App app = create_app(ctx, true, read_config({"ovelt", "--arka-planda", "--bilinmeyen"}),
                       &remember_connection);
  EXPECT_EQ(std::get<status::Failed>(copy_status(*app.shared)).message,
            "bilinmeyen: --bilinmeyen\nKullanım: ovelt [--cozunurluk 1920x1200] [--bit-hizi 15M] "
            "[--ip 192.168.1.21]");
  // Failed raised the window before the first frame; with the tray it hides at the second.
  ASSERT_TRUE(app.tray.has_value());
  EXPECT_TRUE(app.start_hidden);
  toolkit::Harness harness;
  harness.frame(app);
  harness.frame(app);
  EXPECT_EQ(sim::window_operations("Ovelt"), (Operations{"show", "restore", "foreground", "hide"}));
}

// No display: the window cannot be made.
struct NoDisplay {
  testkit::ScopedEnv x11{"DISPLAY", std::nullopt};
  testkit::ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
};

TEST(WindowStart, AWindowThatCannotBeMadeIsLoggedAndMakesNoApp) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  NoDisplay no_display;
  g_threads_started = 0;
  run_window(run_mode::Window{.config = read_config({"ovelt"}), .background = false},
             &remember_connection);
  const auto messages = testkit::log_messages(appdata.path());
  ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
  const std::string_view logged = "pencere açılamadı: GLFW: ";
  EXPECT_TRUE(messages[0].starts_with(logged)) << messages[0];
  EXPECT_GT(messages[0].size(), logged.size()) << "the window system's reason";
  // No App was made: no connection thread, no first frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_threads_started.load(), 0);
}

TEST(WindowStart, TheProgramWithoutAWindowLogsWhyAndEndsWithItsCode) {
  testkit::TempDir desktop;  // of its own, where nobody holds the mutex
  testkit::TempDir appdata;
  testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop.path());
  testkit::ScopedEnv env("APPDATA", appdata.path());
  NoDisplay no_display;
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {}),
            std::optional<int>(app::EXIT_NO_WINDOW));
  static_assert(app::EXIT_NO_WINDOW == testkit::EXIT_WITHOUT_WINDOW);
  const auto messages = testkit::log_messages(appdata.path());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "süreç açıldı");
  EXPECT_TRUE(messages.back().starts_with("pencere açılamadı: GLFW: ")) << messages.back();
}

// A bad command line is logged at start, before the window that would show it (here none).
TEST(WindowStart, ABadCommandLineIsLogged) {
  testkit::TempDir desktop;
  testkit::TempDir appdata;
  testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop.path());
  testkit::ScopedEnv env("APPDATA", appdata.path());
  NoDisplay no_display;
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {"--ip"}),
            std::optional<int>(app::EXIT_NO_WINDOW));
  const auto messages = testkit::log_messages(appdata.path());
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "komut satırı okunamadı: --ip bir değer bekliyor"),
            1);
}

}  // namespace
}  // namespace ovelt

#include <gtest/gtest.h>

#include "platform/files.h"
#include "sim/sim_display.h"
#include "support/log_file.h"
#include "support/run_program.h"
#include "support/sim_desktops.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

// A screen that an earlier run left attached is detached when the program starts (and the
// program's own exit detaches it again, finding nothing to do).
TEST(StartUp, DetachesTheVirtualScreenThatAnEarlierRunLeftAttached) {
  testkit::TempDir desktop_dir;
  testkit::TempDir appdata;
  testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop_dir.path());
  testkit::ScopedEnv env("APPDATA", appdata.path());

  const auto [desktop, name] = testkit::desktop_with_leftover_screen();
  testkit::write_whole_file(desktop_dir.file("desktop.conf"), sim::format_desktop(desktop));

  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {}),
            std::optional<int>(testkit::EXIT_WITHOUT_WINDOW));

  const auto state = testkit::read_whole_file(desktop_dir.file("desktop.state"));
  ASSERT_TRUE(state.has_value());
  const auto after = sim::parse_desktop(*state);
  bool found = false;
  for (const auto& d : after.displays) {
    if (d.name != name) continue;
    found = true;
    EXPECT_FALSE(d.attached);
    EXPECT_EQ(d.width, 0u);
  }
  EXPECT_TRUE(found);
  // Only the screen at (0, 0) is left as a DXGI output.
  EXPECT_EQ(testkit::read_whole_file(desktop_dir.file("outputs.txt")),
            std::optional<std::string>("0 0 1920 1080\n"));
  const auto log = testkit::read_log(appdata.path());
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find(" eski sanal ekran temizlendi\n"), std::string::npos);
  EXPECT_EQ(log->find("ekran ayarı olmadı"), std::string::npos);
}

}  // namespace
}  // namespace ovelt

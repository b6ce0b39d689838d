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
  test_support::TempDir desktop_dir;
  test_support::TempDir appdata;
  test_support::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop_dir.path());
  test_support::ScopedEnv env("APPDATA", appdata.path());

  const auto [desktop, name] = test_support::desktop_with_leftover_screen();
  test_support::write_whole_file(desktop_dir.file("desktop.conf"), sim::format_desktop(desktop));

  EXPECT_EQ(test_support::run_program(test_support::ovelt_program(), {}), std::optional<int>(0));

  const auto state = test_support::read_whole_file(desktop_dir.file("desktop.state"));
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
  EXPECT_EQ(test_support::read_whole_file(desktop_dir.file("outputs.txt")),
            std::optional<std::string>("0 0 1920 1080\n"));
  const auto log = test_support::read_log(appdata.path());
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find(" eski sanal ekran temizlendi\n"), std::string::npos);
  EXPECT_EQ(log->find("ekran ayarı olmadı"), std::string::npos);
}

}  // namespace
}  // namespace ovelt

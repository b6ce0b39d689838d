// The program's presence test, run as an installer would run it.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

TEST(DriverPresenceMode, EndsWithOneWithoutTheDriver) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
#ifndef _WIN32
  // A fresh simulated desktop: one screen and no virtual display driver.
  testkit::TempDir desktop;
  testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop.path());
#endif
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {"--surucu-var-mi"}),
            std::optional<int>(1));
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {"--surucu-var-mi", "anything"}),
            std::optional<int>(1));
}

}  // namespace
}  // namespace ovelt

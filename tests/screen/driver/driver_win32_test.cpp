// The driver modes on a system without the virtual display driver (as under Wine).
#include <gtest/gtest.h>

#include "driver/driver_modes.h"
#include "platform/files.h"
#include "support/log_file.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::screen;

namespace {

TEST(WithoutTheDriver, NoDeviceNodeIsFound) {
  const auto found = find_driver_devices();
  ASSERT_TRUE(found.has_value()) << found.error().text;
  EXPECT_TRUE(found->devices.empty());
  EXPECT_FALSE(driver_present());
  EXPECT_EQ(run_driver_present(), 1);
}

TEST(WithoutTheDriver, InstallFromAMissingInfEndsWithTwoAndLogsTheError) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  const std::string inf = appdata.file("missing.inf");
  EXPECT_EQ(run_driver_install(inf), 2);
  const auto log = testkit::read_log(appdata.path());
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find(testkit::as_logged("--surucu-kur " + inf + ": ")), std::string::npos) << *log;
  EXPECT_NE(log->find("(0x"), std::string::npos) << *log;
  EXPECT_FALSE(driver_present());
}

TEST(WithoutTheDriver, RemoveWithNoNodeSucceeds) {
  // No node is touched; the missing or failing uninstall call is ignored.
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  EXPECT_EQ(run_driver_remove(appdata.file("missing.inf")), 0);
}

}  // namespace
}  // namespace ovelt

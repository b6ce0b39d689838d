#include <sys/stat.h>

#include <gtest/gtest.h>

#include "pair/identity.h"
#include "platform/files.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

TEST(IdentityFileAccess, KeyFileIsReadableByItsOwnerOnly) {
  testing::TempDir appdata;
  testing::ScopedEnv env("APPDATA", appdata.path());
  ASSERT_TRUE(load_identity_state().has_value());
  struct stat info {};
  ASSERT_EQ(
      ::stat(
          platform::join_path(platform::join_path(appdata.path(), "Ovelt"), "kimlik.txt").c_str(),
          &info),
      0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ovelt

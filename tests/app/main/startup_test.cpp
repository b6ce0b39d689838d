#include "main/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/run_program.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::app;

namespace {

TEST(BackgroundFlag, AnyArgumentExactly) {
  EXPECT_TRUE(has_background_flag({"ovelt", "--ip", "1.2.3.4", "--arka-planda"}));
  EXPECT_TRUE(has_background_flag({"--arka-planda"}));
  EXPECT_FALSE(has_background_flag({"ovelt", "--ARKA-PLANDA", "--arka-planda "}));
  EXPECT_FALSE(has_background_flag({}));
}

}  // namespace
}  // namespace ovelt

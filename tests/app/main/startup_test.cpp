#include "main/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/log_file.h"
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

// Temporaries of killed saves go, except where the file they were to replace is missing: that
// one may hold the only copy, and the log says it was left.
TEST(LeftoverTemporaries, GoUnlessTheirFileIsMissing) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  testkit::TempDir folder;
  struct Entry {
    const char* name;
    bool stays;
  };
  const Entry entries[] = {
      {"kimlik.txt", true},
      {"kimlik.txt.tmp-4242-0", false},
      {"kimlik.txt.tmp-4242-17", false},
      {"tabletler.txt.tmp-77-3", true},  // tabletler.txt is missing
      {"kimlik.txt.tmp-4242-", true},    // not a name replace_file gives
      {"kimlik.txt.tmp-x-1", true},
      {"kimlik.txt.tmp", true},
      {".tmp-1-2", true},
  };
  for (const auto& entry : entries) testkit::write_whole_file(folder.file(entry.name), entry.name);
  remove_leftover_temporaries(folder.path());
  for (const auto& entry : entries) {
    EXPECT_EQ(platform::path_exists(folder.file(entry.name)), entry.stays) << entry.name;
  }
  EXPECT_EQ(testkit::read_whole_file(folder.file("tabletler.txt.tmp-77-3")).value_or(""),
            "tabletler.txt.tmp-77-3");
  const std::string log = testkit::read_log(appdata.path()).value_or("");
  EXPECT_NE(log.find(" eski geçici dosya bırakıldı, tabletler.txt yok: tabletler.txt.tmp-77-3\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(testkit::log_lines(log).size(), 1u) << log;
}

TEST(LeftoverTemporaries, AMissingFolderHasNone) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  remove_leftover_temporaries(appdata.file("missing"));
  EXPECT_EQ(testkit::read_log(appdata.path()).value_or(""), "");
}

}  // namespace
}  // namespace ovelt

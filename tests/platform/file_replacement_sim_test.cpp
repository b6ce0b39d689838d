// replace_file where the Windows build's ReplaceFileW stops halfway: the simulated file system
// leaves the states its reference gives, and the new content must survive each.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "platform/files.h"
#include "sim/sim_files.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

// The folder's files and their contents.
std::map<std::string, std::string> files_in(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // The temporary's name carries the process id and a count.
    if (platform::replacement_target_name(name)) name = "<temporary>";
    files[name] = testkit::read_whole_file(entry.path().string()).value_or("?");
  }
  return files;
}

TEST(FileReplacementSim, AMoveStoppedHalfwayKeepsTheNewContent) {
  constexpr uint32_t UNABLE_TO_REMOVE_REPLACED = 1175;
  struct Case {
    uint32_t replace_error;
    uint32_t move_error;
    bool saved;
    std::map<std::string, std::string> left;
  };
  const Case cases[] = {
      // The old file is gone; the move completes the save.
      {platform::UNABLE_TO_MOVE_REPLACEMENT_CODE, 0, true, {{"data.txt", "new"}}},
      // The old file lives on under another name; the move completes the save.
      {platform::UNABLE_TO_MOVE_REPLACEMENT_2_CODE,
       0,
       true,
       {{"data.txt", "new"}, {"data.txt.replaced", "old"}}},
      // The move fails too: the temporary, the only copy of the new content, stays.
      {platform::UNABLE_TO_MOVE_REPLACEMENT_CODE, EACCES, false, {{"<temporary>", "new"}}},
      {platform::UNABLE_TO_MOVE_REPLACEMENT_2_CODE,
       EACCES,
       false,
       {{"<temporary>", "new"}, {"data.txt.replaced", "old"}}},
      // Both files keep their names: the old content is whole and the temporary goes.
      {UNABLE_TO_REMOVE_REPLACED, 0, false, {{"data.txt", "old"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.replace_error << " then " << c.move_error);
    testkit::TempDir dir;
    const std::string path = dir.file("data.txt");
    ASSERT_TRUE(platform::replace_file(path, "old").has_value());
    sim::set_file_fault(path, {.replace_error = c.replace_error, .move_error = c.move_error});
    const auto saved = platform::replace_file(path, "new");
    sim::set_file_fault(path, {});
    EXPECT_EQ(saved.has_value(), c.saved) << (saved ? "" : saved.error().text);
    if (!saved) {
      EXPECT_EQ(saved.error().code, c.move_error != 0 ? c.move_error : c.replace_error);
    }
    EXPECT_EQ(files_in(dir.path()), c.left);
  }
}

// Owner-only files are moved, never replaced with ReplaceFileW: its faults do not apply.
TEST(FileReplacementSim, OwnerOnlyFilesAreMovedWhole) {
  testkit::TempDir dir;
  const std::string path = dir.file("key.txt");
  ASSERT_TRUE(platform::replace_file(path, "old", platform::FileAccess::OwnerOnly).has_value());
  sim::set_file_fault(path, {.replace_error = platform::UNABLE_TO_MOVE_REPLACEMENT_CODE});
  const auto saved = platform::replace_file(path, "new", platform::FileAccess::OwnerOnly);
  sim::set_file_fault(path, {});
  ASSERT_TRUE(saved.has_value()) << saved.error().text;
  EXPECT_EQ(files_in(dir.path()), (std::map<std::string, std::string>{{"key.txt", "new"}}));
}

}  // namespace
}  // namespace ovelt

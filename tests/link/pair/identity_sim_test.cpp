/*
 * Checks how loading and saving the identity files behave when the file system refuses a read or a
 * write, and which access rights the files get. Faults are attached to a path through
 * sim::set_file_fault and stay until an empty fault replaces them, so tests set one, call
 * load_identity_state or save_paired_tablet, then lift it to see what a later call makes of the
 * same file. An unreadable key file fails the whole load, whereas an unreadable paired list leaves
 * a usable state that carries the error and blocks saving. In both cases the bytes on disk must
 * stay as they were.
 */
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "known_answers.h"
#include "pair/identity.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/random.h"
#include "settings/settings_dir.h"
#include "sim/sim_files.h"
#include "support/test_env.h"
#include "util/hex.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::link;

namespace {

using testkit::answer;
using testkit::answer_key;

// A valid key file: 32 bytes as 64 lower-case digits, so it compares directly with what hex_string
// gives.
const std::string KNOWN_SCALAR = "0b986d6af996cfaa9e7eea624b6a25de212cb6f0ef52ab420390e85fe72c2051";

// Keeps the permission bits and drops the file type: a regular file with mode 0100600 gives 0600.
// If stat fails, the check reports the path and the zeroed struct gives 0.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(IdentityFileAccess, KeyFileIsReadableByItsOwnerOnly) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  ASSERT_TRUE(load_identity_state().has_value());
  EXPECT_EQ(
      mode_of(platform::join_path(platform::join_path(appdata.path(), "Ovelt"), "kimlik.txt")),
      0600u);
}

// A settings folder whose files fail as the simulated file system is told.
class FileFaults : public testing::Test {
 protected:
  // The tests write files here before the first load, so the folder cannot be left for
  // load_identity_state to make.
  void SetUp() override { ASSERT_TRUE(platform::create_directories(folder())); }
  // Faults are kept outside the fixture, so they are lifted here also for a test that an ASSERT
  // ended halfway.
  void TearDown() override {
    sim::set_file_fault(identity_path(), {});
    sim::set_file_fault(paired_path(), {});
  }

  std::string folder() const { return platform::join_path(appdata_.path(), "Ovelt"); }
  std::string identity_path() const { return platform::join_path(folder(), "kimlik.txt"); }
  std::string paired_path() const { return platform::join_path(folder(), "tabletler.txt"); }
  std::string backup_path() const { return platform::join_path(folder(), "kimlik-bozuk.txt"); }

  // Declared before env_, which takes its path from it; on the way out APPDATA is restored before
  // the folder goes.
  testkit::TempDir appdata_;
  testkit::ScopedEnv env_{"APPDATA", appdata_.path()};
};

// A file that is there but cannot be read: no access, a sharing violation (a busy file here),
// an I/O error at the start or in the middle.
const sim::FileFault UNREADABLE[] = {
    {.read_error = EACCES},
    {.read_error = EBUSY},
    {.io_error = EIO, .io_error_offset = 0},
    {.io_error = EIO, .io_error_offset = 10},
};

// The error number a fault should surface as. A read_error of 0 means that none is set, so
// {.read_error = EBUSY} gives EBUSY and the two faults with an offset give EIO.
uint32_t code_of(const sim::FileFault& fault) {
  return fault.read_error != 0 ? fault.read_error : fault.io_error;
}

TEST_F(FileFaults, KeyFileThatCannotBeReadIsAnErrorAndStays) {
  for (const sim::FileFault& fault : UNREADABLE) {
    testkit::write_whole_file(identity_path(), KNOWN_SCALAR);
    sim::set_file_fault(identity_path(), fault);
    const auto state = load_identity_state();
    // Lifted before the first ASSERT, and the load further down needs the file readable again.
    sim::set_file_fault(identity_path(), {});
    ASSERT_FALSE(state.has_value()) << code_of(fault);
    EXPECT_EQ(state.error().text, platform::os_error(code_of(fault)).text);
    // A failed read says nothing about the content, so the key must be neither replaced nor copied
    // aside as an invalid one would be.
    EXPECT_EQ(testkit::read_whole_file(identity_path()), KNOWN_SCALAR);
    EXPECT_FALSE(platform::path_exists(backup_path()));
    // Once it can be read, the same key is the identity.
    const auto later = load_identity_state();
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(hex_string(later->secret.bytes), KNOWN_SCALAR);
  }
}

TEST_F(FileFaults, PairedListThatCannotBeReadIsNeverOverwritten) {
  const std::string a = answer("p256.keys[0].public_key");
  const std::string b = answer("p256.keys[1].public_key");
  // The ids need not belong to the keys; an entry is kept under whatever id its line gives.
  const std::string old_list = "first " + a + "\nsecond " + b + "\n";
  testkit::write_whole_file(identity_path(), KNOWN_SCALAR);
  const PublicKey c = answer_key("p256.keys[2].public_key");
  const PublicKey d = answer_key("p256.keys[3].public_key");
  for (const sim::FileFault& fault : UNREADABLE) {
    testkit::write_whole_file(paired_path(), old_list);
    sim::set_file_fault(paired_path(), fault);
    auto state = load_identity_state();
    // Unlike the key, an unreadable list does not stop the load: the state comes back with no
    // pairings.
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->paired.empty());
    const auto saved = save_paired_tablet(*state, c);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().text, platform::os_error(code_of(fault)).text);
    EXPECT_EQ(testkit::read_whole_file(paired_path()), old_list);
    // The save failed, yet the tablet is in memory. That is how it can still reach the file with
    // the next save.
    EXPECT_EQ(find_paired_key(state->paired, answer("p256.keys[2].tablet_id")), c);

    // Readable again: the next save keeps the file's pairings and adds every tablet paired since.
    sim::set_file_fault(paired_path(), {});
    // Saving d reads the file again and merges: the two old lines first, then c from the failed
    // save, then d. Memory must end up with the same four entries in the same order, and the
    // stored read error is cleared.
    ASSERT_TRUE(save_paired_tablet(*state, d).has_value());
    const std::string expected = old_list + answer("p256.keys[2].tablet_id") + " " + hex_string(c) +
                                 "\n" + answer("p256.keys[3].tablet_id") + " " + hex_string(d) +
                                 "\n";
    EXPECT_EQ(testkit::read_whole_file(paired_path()), expected) << code_of(fault);
    EXPECT_EQ(format_tablet_lines(state->paired), expected);
    EXPECT_FALSE(state->paired_read_error.has_value());
  }
}

TEST_F(FileFaults, LargeFilesAreReadNoFurtherThanTheLimit) {
  // An I/O error past the limit is never reached: reading stops once the file is too large.
  testkit::write_whole_file(identity_path(), std::string(3 * MAX_IDENTITY_FILE_SIZE, ' '));
  // With the limit of 4096 the file has 12288 bytes and the fault sits at offset 8193. A loader
  // that read on that far would report EIO instead of the size.
  sim::set_file_fault(identity_path(),
                      {.io_error = EIO, .io_error_offset = 2 * MAX_IDENTITY_FILE_SIZE + 1});
  const auto refused = load_identity_state();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text, "kimlik.txt 4096 bayttan büyük");

  sim::set_file_fault(identity_path(), {});
  testkit::write_whole_file(identity_path(), KNOWN_SCALAR);
  testkit::write_whole_file(paired_path(), std::string(3 * MAX_PAIRED_FILE_SIZE, '\n'));
  // Here the limit is 1048576 and the fault lies 65537 bytes beyond it, so reading may overshoot
  // the limit by a block but not run through the whole 3 MiB.
  sim::set_file_fault(paired_path(),
                      {.io_error = EIO, .io_error_offset = MAX_PAIRED_FILE_SIZE + 65537});
  const auto state = load_identity_state();
  ASSERT_TRUE(state.has_value());
  ASSERT_TRUE(state->paired_read_error.has_value());
  EXPECT_EQ(state->paired_read_error->text, "tabletler.txt 1048576 bayttan büyük");
}

TEST_F(FileFaults, UnwritableKeyIsAnError) {
  // No key file exists yet, so the load has to write a new one and fails there. An identity that
  // is not on disk would be lost at the next start, so it is not handed out.
  sim::set_file_fault(identity_path(), {.write_error = ENOSPC});
  testkit::write_whole_file(paired_path(), "x " + answer("p256.keys[1].public_key") + "\n");
  const auto state = load_identity_state();
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().text, platform::os_error(ENOSPC).text);
  EXPECT_FALSE(platform::path_exists(identity_path()));
}

TEST_F(FileFaults, KeptContentIsReadableByItsOwnerOnly) {
  testkit::write_whole_file(identity_path(), "not a key");
  ASSERT_TRUE(load_identity_state().has_value());
  EXPECT_EQ(testkit::read_whole_file(backup_path()), "not a key");
  // The content set aside may be a damaged secret key, so it gets the same access rights as the
  // key file.
  EXPECT_EQ(mode_of(backup_path()), 0600u);
}

// A key file that stays unwritable is kept once, not once more at every start.
TEST(InvalidKeyFile, ItsBytesAreKeptOnce) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  // Asked for after APPDATA is set, because the folder depends on it.
  const std::string folder = settings_dir();
  ASSERT_TRUE(platform::create_directories(folder).has_value());
  const std::string key_path = platform::join_path(folder, std::string(IDENTITY_FILE));
  testkit::write_whole_file(key_path, "not a key");
  // The fault covers the key file alone: its old content can still be copied aside, but the new
  // key cannot be written.
  sim::set_file_fault(key_path, {.write_error = EACCES});
  // The first start makes the copy; the second and third find the same bytes in it and add none.
  for (int start = 0; start < 3; ++start) EXPECT_FALSE(load_identity_state().has_value());
  sim::set_file_fault(key_path, {});
  EXPECT_EQ(testkit::read_whole_file(platform::join_path(folder, "kimlik-bozuk.txt")), "not a key");
  EXPECT_FALSE(platform::path_exists(platform::join_path(folder, "kimlik-bozuk-2.txt")));
  // Other bytes still get a file of their own.
  testkit::write_whole_file(key_path, "another");
  // With the fault lifted the replacement succeeds, and as "another" differs from the bytes in the
  // first copy, it goes to the second name.
  ASSERT_TRUE(load_identity_state().has_value());
  EXPECT_EQ(testkit::read_whole_file(platform::join_path(folder, "kimlik-bozuk-2.txt")), "another");
}

}  // namespace
}  // namespace ovelt

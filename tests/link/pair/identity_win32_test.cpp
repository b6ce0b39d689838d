/*
 * Checks on Windows how the identity files are guarded: the access list load_identity_state leaves
 * on a new key file, and what happens while another handle holds a file without sharing. Both
 * tests point APPDATA at a temporary folder first, since the files are looked for in its Ovelt
 * folder. The second test writes known contents, holds one file at a time, and compares the
 * contents once the hold has ended.
 */
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <vector>

#include "known_answers.h"
#include "pair/identity.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "support/test_env.h"
#include "util/hex.h"
#include "win32/wide.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

TEST(IdentityFileAccess, KeyFileGrantsTheCurrentUserAlone) {
  if (testkit::running_under_wine()) {
    GTEST_SKIP() << "Wine keeps no access list of its own on files; it reports one made from the "
                    "file's mode bits";
  }
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  ASSERT_TRUE(load_identity_state().has_value());
  const std::wstring path = platform::win32::wide(
      platform::join_path(platform::join_path(appdata.path(), "Ovelt"), "kimlik.txt"));

  // dacl will point into the block that descriptor owns, and so will the entry from GetAce, so
  // LocalFree has to come after the last look at either.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // A protected list takes no entries from the parent folder, so the one entry counted below is
  // all the access there is.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 1);

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  // Without a buffer this call fails and only sets size to the bytes needed. The SID that
  // TOKEN_USER points to lies in the same buffer, so user must live until EqualSid has run.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
  LocalFree(descriptor);
}

// Another handle that shares nothing holds the file open while the program reads it.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : handle_(CreateFileW(platform::win32::wide(path).c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  bool valid() const { return handle_.valid(); }
  void release() { handle_.reset(); }

 private:
  platform::win32::UniqueHandle handle_;
};

TEST(IdentityFileSharing, FilesHeldWithoutSharingAreNeverReplaced) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  const std::string folder = platform::join_path(appdata.path(), "Ovelt");
  const std::string identity_path = platform::join_path(folder, "kimlik.txt");
  const std::string paired_path = platform::join_path(folder, "tabletler.txt");
  ASSERT_TRUE(platform::create_directories(folder).has_value());
  const std::string scalar = testkit::answer("key_schedule.pc_scalar");
  const std::string list = "first " + testkit::answer("p256.keys[1].public_key") + "\n";
  testkit::write_whole_file(identity_path, scalar);
  testkit::write_whole_file(paired_path, list);
  const std::string sharing_violation = platform::os_error(ERROR_SHARING_VIOLATION).text;

  HeldFile held_key(identity_path);
  ASSERT_TRUE(held_key.valid());
  const auto refused = load_identity_state();
  // Released before the checks, because reading the file back could not open it while this handle
  // shares nothing.
  held_key.release();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text, sharing_violation);
  EXPECT_EQ(testkit::read_whole_file(identity_path), scalar);

  HeldFile held_list(paired_path);
  ASSERT_TRUE(held_list.valid());
  // A held list does not stop the load: the key comes back with no paired tablets. A save from
  // that state knows nothing of the first tablet, so it must fail and leave the list as it was.
  auto state = load_identity_state();
  ASSERT_TRUE(state.has_value()) << state.error().text;
  EXPECT_EQ(base::hex_string(state->secret.bytes), scalar);
  EXPECT_TRUE(state->paired.empty());
  const auto saved = save_paired_tablet(*state, testkit::answer_key("p256.keys[3].public_key"));
  held_list.release();
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text, sharing_violation);
  EXPECT_EQ(testkit::read_whole_file(paired_path), list);
}

}  // namespace
}  // namespace ovelt

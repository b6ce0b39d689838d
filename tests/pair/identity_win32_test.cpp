#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <vector>

#include "pair/identity.h"
#include "platform/files.h"
#include "support/test_env.h"
#include "win32/wide.h"

namespace ovelt {

using namespace ovelt::link;

namespace {

TEST(IdentityFileAccess, KeyFileGrantsTheCurrentUserAlone) {
  if (testing::running_under_wine()) {
    GTEST_SKIP() << "Wine keeps no access list of its own on files; it reports one made from the "
                    "file's mode bits";
  }
  testing::TempDir appdata;
  testing::ScopedEnv env("APPDATA", appdata.path());
  // Nothing else in the test writes the key file, so the access list read below is the one the
  // program gave it.
  ASSERT_TRUE(load_identity_state().has_value());
  const std::wstring path = platform::win32::wide(
      platform::join_path(platform::join_path(appdata.path(), "Ovelt"), "kimlik.txt"));

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // A protected list takes no inherited entries, so the parent folder's permissions cannot add
  // other accounts to the single entry counted below.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  // A null list would grant everyone full access.
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 1);

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  // This call is meant to fail: it only reports the size, which varies with the length of the
  // user's SID.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
  CloseHandle(token);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
  // dacl and ace point into this block, so it is freed once, after their last use.
  LocalFree(descriptor);
}

}  // namespace
}  // namespace ovelt

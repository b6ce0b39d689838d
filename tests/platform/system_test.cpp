/*
 * Checks environment variables, WTF-8 conversion, path helpers, the executable's path and file
 * replacement against the real process and file system. The two environment tests share one
 * variable, OVELT_TEST_VALUE: set_raw writes it in the platform's native units, so malformed text
 * can be stored too, and both tests end by unsetting it. They feed env_var and env_path the same
 * values; the results differ only where the value is not valid Unicode.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

#include "platform/files.h"
#include "platform/unicode.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

// Sets a variable to raw platform units: UTF-16 on Windows, bytes elsewhere.
void set_raw(const char* name, const char* utf8_or_bytes, const wchar_t* wide) {
#ifdef _WIN32
  (void)utf8_or_bytes;
  // A null value deletes the variable, so the wide call below starts from an unset one.
  SetEnvironmentVariableA(name, nullptr);
  // Widens the name char by char, which is right for ASCII names only.
  SetEnvironmentVariableW(std::wstring(name, name + std::strlen(name)).c_str(), wide);
#else
  (void)wide;
  setenv(name, utf8_or_bytes, 1);
#endif
}

TEST(EnvVar, UnicodeTextOrNothing) {
  // Both spellings are one text: e2 80 a6 is the UTF-8 form of U+2026, so either platform must
  // give the same string.
  set_raw("OVELT_TEST_VALUE", "Bağlan \xe2\x80\xa6", L"Ba\x011flan \x2026");
  EXPECT_EQ(platform::env_var("OVELT_TEST_VALUE"), std::optional<std::string>("Bağlan …"));
  // Set but empty must stay distinct from unset: "" here, nullopt once the variable is removed.
  set_raw("OVELT_TEST_VALUE", "", L"");
  EXPECT_EQ(platform::env_var("OVELT_TEST_VALUE"), std::optional<std::string>(""));
  // Not valid Unicode: an unpaired surrogate on Windows, a broken sequence elsewhere.
  set_raw("OVELT_TEST_VALUE", "tr\xff", L"tr\xd800");
  EXPECT_EQ(platform::env_var("OVELT_TEST_VALUE"), std::nullopt);
  testkit::set_env("OVELT_TEST_VALUE", std::nullopt);
  EXPECT_EQ(platform::env_var("OVELT_TEST_VALUE"), std::nullopt);
}

TEST(EnvPath, TheValueAsItStands) {
  set_raw("OVELT_TEST_VALUE", "Bağlan \xe2\x80\xa6", L"Ba\x011flan \x2026");
  EXPECT_EQ(platform::env_path("OVELT_TEST_VALUE"), std::optional<std::string>("Bağlan …"));
  set_raw("OVELT_TEST_VALUE", "", L"");
  EXPECT_EQ(platform::env_path("OVELT_TEST_VALUE"), std::optional<std::string>(""));
  // Not valid Unicode, yet set: the value unchanged.
  set_raw("OVELT_TEST_VALUE", "tr\xff", L"tr\xd800");
  const auto raw = platform::env_path("OVELT_TEST_VALUE");
  ASSERT_TRUE(raw.has_value());
#ifdef _WIN32
  // Compared as UTF-16, because the string holds the lone surrogate in its WTF-8 form; converting
  // back must give the original units.
  EXPECT_EQ(wtf8_to_utf16(*raw), std::u16string(u"tr\xd800"));
#else
  EXPECT_EQ(*raw, "tr\xff");
#endif
  testkit::set_env("OVELT_TEST_VALUE", std::nullopt);
  EXPECT_EQ(platform::env_path("OVELT_TEST_VALUE"), std::nullopt);
}

TEST(Wtf8, KeepsUnpairedSurrogatesAndNothingElseChanges) {
  // The literal is split because b is a hex digit: "\xd800b" would be read as one longer escape.
  // Only d83d de00 forms a pair; d800, dc00 and dbff stand alone.
  const std::u16string units =
      u"a\xd800"
      u"b\xdc00\xd83d\xde00\xdbff";
  const std::string wtf8 = utf16_to_wtf8(units);
  EXPECT_EQ(wtf8,
            "a\xed\xa0\x80"
            "b\xed\xb0\x80\xf0\x9f\x98\x80\xed\xaf\xbf");
  EXPECT_EQ(wtf8_to_utf16(wtf8), units);
  // Valid UTF-8 converts as always; the strict conversions still replace surrogates.
  EXPECT_EQ(wtf8_to_utf16("Bağlan \xf0\x9f\x98\x80"), utf8_to_utf16("Bağlan \xf0\x9f\x98\x80"));
  // Read as strict UTF-8, each byte of an encoded lone surrogate is an error of its own, so three
  // bytes become three U+FFFD.
  EXPECT_EQ(utf8_to_utf16(wtf8),
            std::u16string(u"a\xfffd\xfffd\xfffd"
                           u"b\xfffd\xfffd\xfffd\xd83d\xde00\xfffd\xfffd\xfffd"));
  // From UTF-16 a lone surrogate is one unit, so it gives a single U+FFFD (ef bf bd).
  EXPECT_EQ(utf16_to_utf8(units),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd\xf0\x9f\x98\x80\xef\xbf\xbd");
}

TEST(Paths, JoinAndParent) {
  const char sep = platform::PATH_SEPARATOR;
  EXPECT_EQ(platform::join_path("", "Ovelt"), "Ovelt");
  EXPECT_EQ(platform::join_path("a", "Ovelt"), std::string("a") + sep + "Ovelt");
  // A separator already at the end is not doubled.
  EXPECT_EQ(platform::join_path(std::string("a") + sep, "Ovelt"), std::string("a") + sep + "Ovelt");
  EXPECT_EQ(platform::parent_folder(std::string("a") + sep + "b" + sep + "c.txt"),
            std::string("a") + sep + "b");
  EXPECT_EQ(platform::parent_folder("c.txt"), "");
}

TEST(ExecutablePath, NamesThisTestProgram) {
  const auto path = platform::executable_path();
  ASSERT_TRUE(path.has_value());
  // Depends on the test binary's file name containing "test_platform".
  EXPECT_NE(path->find("test_platform"), std::string::npos) << *path;
  EXPECT_TRUE(platform::path_exists(*path));
}

TEST(FileReplacement, KeepsOldContentUntilTheNewIsWhole) {
  testkit::TempDir dir;
  const std::string path = dir.file("data.txt");
  ASSERT_TRUE(platform::replace_file(path, "first").has_value());
  ASSERT_TRUE(platform::replace_file(path, "second, longer").has_value());
  EXPECT_EQ(platform::read_file(path).value_or(""), "second, longer");
  // No temporary file is left beside it.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  // A folder that does not exist: an error, not a crash, and nothing made.
  EXPECT_FALSE(platform::replace_file(dir.file("missing/data.txt"), "x").has_value());
}

}  // namespace
}  // namespace ovelt

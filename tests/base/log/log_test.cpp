#include "log/log.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include "win32/wide.h"
#else
#include <sys/stat.h>

#include <cstdlib>
#endif

#include "platform/files.h"
#include "settings/settings_dir.h"
#include "support/log_file.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::base;

namespace {

TEST(LogFormat, RightAlignsInSevenColumns) {
  struct Case {
    uint64_t ms;
    const char* expected;
  };
  const Case cases[] = {
      {0, "      0 süreç açıldı\n"},
      {42, "     42 süreç açıldı\n"},
      {9999999, "9999999 süreç açıldı\n"},
      {10000000, "10000000 süreç açıldı\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_line(c.ms, "süreç açıldı"), c.expected);
}

// A message that carries a text from outside stays one line.
TEST(LogFormat, ControlCharactersAreEscaped) {
  EXPECT_EQ(format_log_line(5, "tablet Tab\r\n     9 fake\x01\x7f\tS9"),
            "      5 tablet Tab\\r\\n     9 fake\\x01\\x7f\tS9\n");
}

// Whatever could end a line, reorder it for a reader or fake an escape is written escaped;
// every other character, Turkish letters included, stays as it is.
TEST(LogFormat, EscapesWhatCouldEndOrReorderALine) {
  struct Case {
    const char* message;
    const char* written;
  };
  const Case cases[] = {
      {"C1 \xc2\x80 \xc2\x85 \xc2\x9f", "C1 \\u0080 \\u0085 \\u009f"},
      {"sep \xe2\x80\xa8 \xe2\x80\xa9", "sep \\u2028 \\u2029"},
      {"marks \xe2\x80\x8e \xe2\x80\x8f", "marks \\u200e \\u200f"},
      {"embed \xe2\x80\xaa \xe2\x80\xae", "embed \\u202a \\u202e"},
      {"isolate \xe2\x81\xa6 \xe2\x81\xa9", "isolate \\u2066 \\u2069"},
      {"\xe2\x80\xae"
       "1234 kimlik",
       "\\u202e"
       "1234 kimlik"},
      {"lone \xff \x80 \xc3", "lone \\xff \\x80 \\xc3"},
      {"overlong \xc0\xaf, surrogate \xed\xa0\x80",
       "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
      {"cut \xe2\x80", "cut \\xe2\\x80"},
      {"fake \\n and \\x0a", "fake \\\\n and \\\\x0a"},
      {"kept: \xc2\xa0 \xe2\x80\x8b \xe2\x81\xa5 \xe2\x80\xaf ğüşiöç \xf0\x9f\x98\x80",
       "kept: \xc2\xa0 \xe2\x80\x8b \xe2\x81\xa5 \xe2\x80\xaf ğüşiöç \xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(0, c.message), std::string("      0 ") + c.written + "\n")
        << c.message;
  }
}

}  // namespace
}  // namespace ovelt

namespace ovelt {
namespace {

TEST(LogLine, CreatesTheFolderAndAppends) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.file("deeper"));
  log_line("first");
  log_line("ikinci satır");
  const auto content = testkit::read_log(appdata.file("deeper"));
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->find('\r'), std::string::npos);
  EXPECT_TRUE(content->empty() || content->back() == '\n') << "unterminated line";
  const auto lines = testkit::log_lines(*content);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& [line, message] : {std::pair{lines[0], std::string("first")},
                                      std::pair{lines[1], std::string("ikinci satır")}}) {
    ASSERT_GE(line.size(), 8u);
    EXPECT_EQ(line.substr(8), message);
    EXPECT_EQ(line[7], ' ');
    const auto number = line.substr(0, 7);
    const auto digits = number.find_first_not_of(' ');
    ASSERT_NE(digits, std::string::npos);
    EXPECT_EQ(number.substr(digits).find_first_not_of("0123456789"), std::string::npos) << line;
  }
}

TEST(LogLine, NeverTruncatesAnExistingLog) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  const std::string folder = platform::join_path(appdata.path(), "Ovelt");
  ASSERT_TRUE(platform::create_directories(folder).has_value());
  const std::string path = testkit::log_path(appdata.path());
  testkit::write_whole_file(path, "earlier run\n");
  log_line("next");
  const auto content = testkit::read_whole_file(path).value_or("");
  EXPECT_EQ(content.rfind("earlier run\n", 0), 0u);
  EXPECT_NE(content.find(" next\n"), std::string::npos);
}

TEST(LogLine, WithoutAppdataUsesTheCurrentFolder) {
  testkit::TempDir cwd;
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  {
    testkit::ScopedEnv env("APPDATA", std::nullopt);
    log_line("relative");
  }
  std::filesystem::current_path(old_cwd);
  const auto content = testkit::read_log(cwd.path());
  ASSERT_TRUE(content.has_value());
  EXPECT_NE(content->find(" relative\n"), std::string::npos);
}

TEST(LogLine, AnAppdataThatIsNotUnicodeIsTakenAsItStands) {
  testkit::TempDir parent;
  testkit::ScopedEnv restore("APPDATA", std::nullopt);
  // An unpaired surrogate on Windows, a broken UTF-8 sequence elsewhere.
#ifdef _WIN32
  const std::wstring raw = platform::win32::wide(parent.path()) + L"\\tr\xd800";
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", raw.c_str()));
  // The folder's name reaches the file calls unit for unit.
  EXPECT_EQ(platform::win32::wide(settings_dir()), raw + L"\\Ovelt");
  // Wine cannot make a file whose name holds an unpaired surrogate.
  if (testkit::running_under_wine()) return;
  log_line("raw");
  EXPECT_NE(GetFileAttributesW((raw + L"\\Ovelt\\gunluk.txt").c_str()), INVALID_FILE_ATTRIBUTES);
#else
  const std::string raw = parent.path() + "/tr\xff";
  ASSERT_EQ(setenv("APPDATA", raw.c_str(), 1), 0);
  EXPECT_EQ(settings_dir(), platform::join_path(raw, "Ovelt"));
  log_line("raw");
  // The log lies below the folder of that very name, not below "Ovelt" of the current folder.
  struct stat info {};
  EXPECT_EQ(::stat((raw + "/Ovelt/gunluk.txt").c_str(), &info), 0);
#endif
}

TEST(LogLine, AFolderThatCannotBeMadeLosesTheLineQuietly) {
  testkit::TempDir appdata;
  // A file where the settings folder should be: nothing can be created below it.
  testkit::write_whole_file(appdata.file("Ovelt"), "not a folder");
  testkit::ScopedEnv env("APPDATA", appdata.path());
  log_line("lost");
  EXPECT_EQ(testkit::read_whole_file(appdata.file("Ovelt")).value_or(""), "not a folder");
}

}  // namespace
}  // namespace ovelt

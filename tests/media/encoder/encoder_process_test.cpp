/*
 * Runs encoder child processes and checks the log that takes their error output. SettingsFolder
 * points APPDATA at a fresh place, so that settings_dir(), open_encoder_log() and
 * last_encoder_log_line() work on files of this test alone. A helper program stands in for ffmpeg:
 * its output comes back through the started process's pipe, and its errors go to the log handed to
 * start_encoder_process. The tests read the pipe to its end before they wait for the process, and
 * look at the log after that.
 */
#include "encoder/encoder_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/system.h"
#include "settings/settings_dir.h"
#include "support/byte_streams.h"
#include "support/result_assertions.h"
#include "support/run_process.h"
#include "support/test_env.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::media;

namespace {

using testkit::test_child;

// APPDATA in a new temporary folder, whose settings folder does not exist yet.
class SettingsFolder {
 public:
  // Nothing creates "deeper" here, so neither APPDATA nor the settings folder in it exists until a
  // test or open_encoder_log() makes them.
  SettingsFolder()
      : appdata_(platform::join_path(dir_.path(), "deeper")), env_("APPDATA", appdata_) {}
  std::string log() const { return platform::join_path(settings_dir(), "ffmpeg.log"); }
  const std::string& appdata() const { return appdata_; }

 private:
  // The order of these three members matters. appdata_ is built from dir_, and env_ from appdata_.
  // Destruction runs backwards, so env_ goes before the folder it names.
  testkit::TempDir dir_;
  std::string appdata_;
  testkit::ScopedEnv env_;
};

TEST(EncoderLog, OpenedInANewSettingsFolderAndFilledByTheChild) {
  SettingsFolder settings;
  ASSERT_FALSE(platform::path_exists(settings_dir()));
  auto log = open_encoder_log();
  ASSERT_TRUE(log);
  EXPECT_TRUE(platform::path_exists(settings.log()));
  EXPECT_EQ(encoder_log_path(), settings.log());

  // The child writes its second argument to the pipe and its third to its error output. The log is
  // moved in, so the test gives up its own hold on it here.
  auto started = start_encoder_process({test_child(), {"output", "frames", "Unknown encoder"}},
                                       std::move(log));
  ASSERT_OK(started);
  // value_or("") turns a failed read into a mismatch with "frames".
  EXPECT_EQ(testkit::read_to_end(*started->output).value_or(""), "frames");
  EXPECT_EQ(started->process.wait(), std::optional<uint32_t>(0));
  started->process.close();
  EXPECT_EQ(testkit::read_whole_file(settings.log()), "Unknown encoder\n");
  EXPECT_EQ(last_encoder_log_line(), "Unknown encoder");
}

TEST(EncoderLog, EmptiedAtEveryStartAndSharedWhileOpen) {
  SettingsFolder settings;
  ASSERT_TRUE(platform::create_directories(settings_dir()));
  testkit::write_whole_file(settings.log(), "an earlier run's errors\n");
  auto log = open_encoder_log();
  ASSERT_TRUE(log);
  // Others may read, write and delete the file while the encoder holds it.
  EXPECT_EQ(platform::read_file(settings.log()).value_or("x"), "");
  // The log is still open in this test, so the append works only if the open handle shares write
  // access. The line read back must be the appended one.
  EXPECT_TRUE(platform::append_file(settings.log(), "more\n"));
  EXPECT_EQ(last_encoder_log_line(), "more");
  // With an error_code, remove reports a failure through its result instead of throwing.
  std::error_code error;
  EXPECT_TRUE(std::filesystem::remove(settings.log(), error)) << error.message();
}

TEST(EncoderLog, UnopenableLogSendsErrorsToTheNullDevice) {
  SettingsFolder settings;
  // A file where the settings folder should be.
  ASSERT_TRUE(platform::create_directories(settings.appdata()));
  // With a plain file at that path the folder can't be created, so opening the log must fail
  // without an exception. The process must still start with no log at all.
  testkit::write_whole_file(settings_dir(), "not a folder");
  EXPECT_FALSE(open_encoder_log());
  auto started = start_encoder_process({test_child(), {"output", "frames", "lost"}}, std::nullopt);
  ASSERT_OK(started);
  EXPECT_EQ(testkit::read_to_end(*started->output).value_or(""), "frames");
  EXPECT_EQ(started->process.wait(), std::optional<uint32_t>(0));
}

TEST(EncoderProcess, StartErrorOfAMissingProgram) {
  SettingsFolder settings;
  testkit::TempDir dir;
  auto started =
      start_encoder_process({dir.file("ffmpeg.exe"), {"-hide_banner"}}, open_encoder_log());
  ASSERT_FALSE(started);
  // Error 2 means "file not found" on Windows and POSIX alike; the caller gets the system's own
  // text for it.
  EXPECT_EQ(started.error().text, platform::os_error(2).text);
}

TEST(EncoderProcess, KillWaitCloseAndTheJob) {
  const auto job = create_encoder_job();
  ASSERT_TRUE(job);
  auto started = start_encoder_process({test_child(), {"hold"}}, std::nullopt, job);
  ASSERT_OK(started);
  uint8_t ready[6];
  // Waits for output from the child, so that kill() meets a process that is already running.
  ASSERT_TRUE(started->output->read(ready));
  started->process.kill();
  // After the kill the pipe must come to a normal end; a broken pipe must not surface as a read
  // error.
  EXPECT_TRUE(testkit::read_to_end(*started->output));
  // Checks only that there is an exit code, not which one, since the process was killed.
  EXPECT_TRUE(started->process.wait());
  // Killing a process that has ended, and closing twice, are harmless.
  started->process.kill();
  started->process.close();
  started->process.close();
}

TEST(LastEncoderLogLine, TakesTheLastLine) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> expected;
  };
  // A line feed ends a line, and one carriage return before it goes too: "a\r\r\n" loses "\n",
  // then one "\r", and leaves "a\r". Without a final line feed nothing is stripped. An empty last
  // line gives "", while an empty file or invalid UTF-8 gives nullopt.
  const Case cases[] = {
      {"line feeds", "a\nb\n", "b"},
      {"final line without a line feed", "a\nb", "b"},
      {"one line", "only", "only"},
      {"carriage return and line feed", "a\r\n", "a"},
      {"Windows line ends", "first\r\nUnknown encoder 'h264_mf'\r\n", "Unknown encoder 'h264_mf'"},
      {"only one carriage return goes", "a\r\r\n", "a\r"},
      {"final line without a line feed keeps its carriage return", "a\nb\r", "b\r"},
      {"empty last line", "a\n\n", ""},
      {"a lone line feed", "\n", ""},
      {"a lone carriage return and line feed", "\r\n", ""},
      {"carriage return alone is no line end", "a\rb\n", "a\rb"},
      {"Unicode", "hata: çıkış ş\n", "hata: çıkış ş"},
      {"empty file", "", std::nullopt},
      {"not UTF-8", "a\n\xFF\xFE\n", std::nullopt},
  };
  SettingsFolder settings;
  ASSERT_TRUE(platform::create_directories(settings_dir()));
  for (const auto& c : cases) {
    testkit::write_whole_file(settings.log(), c.content);
    EXPECT_EQ(last_encoder_log_line(), c.expected) << c.name;
  }
}

TEST(LastEncoderLogLine, NothingWhenUnreadable) {
  SettingsFolder settings;
  EXPECT_EQ(last_encoder_log_line(), std::nullopt);  // no settings folder
  ASSERT_TRUE(platform::create_directories(settings_dir()));
  EXPECT_EQ(last_encoder_log_line(), std::nullopt);  // no file
  ASSERT_TRUE(platform::create_directories(settings.log()));
  EXPECT_EQ(last_encoder_log_line(), std::nullopt);  // a folder in its place
}

}  // namespace
}  // namespace ovelt

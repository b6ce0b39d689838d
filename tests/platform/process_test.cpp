/*
 * Checks how child processes are started, fed their arguments, read, killed and waited for, with a
 * helper program whose first argument selects what it does. Quoting is first tested as plain text
 * and then end to end, where the child sends back the arguments it received. Most tests go through
 * run, which drains the output before it waits; those that kill the child or expect a failed start
 * handle the process themselves.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/system.h"
#include "support/byte_streams.h"
#include "support/result_assertions.h"
#include "support/run_process.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

using platform::ProcessCommand;
using testkit::test_child;

ProcessCommand child_command(std::vector<std::string> arguments) {
  return ProcessCommand{test_child(), std::move(arguments)};
}

// Starts the command, reads its whole standard output and waits for it.
struct Finished {
  std::string output;
  uint32_t exit_code = 0;
};
// The output is read to its end before the wait, since a child that fills the pipe would block and
// never exit if nobody read. A failed start is recorded as a test failure and gives an empty
// result with exit code 0, and a failed wait gives 999, so that it does not pass for success.
Finished run(const ProcessCommand& command, const platform::OutputFile* errors = nullptr) {
  auto started = platform::start_process(command, errors);
  EXPECT_OK(started);
  if (!started) return {};
  auto output = testkit::read_to_end(*started->output);
  EXPECT_OK(output);
  auto code = started->process.wait();
  EXPECT_OK(code);
  return Finished{output.value_or(""), code.value_or(999)};
}

// Expects a NUL after each part, the last one too: "a\0\0" gives "a" and "", so empty arguments
// survive, while bytes after the last NUL are dropped.
std::vector<std::string> split_at_nul(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
    parts.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

TEST(WindowsQuoting, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"15M", "15M"},
      {"ddagrab=output_idx=1:framerate=60,hwdownload",
       "ddagrab=output_idx=1:framerate=60,hwdownload"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"a\"b", "\"a\\\"b\""},
      {"\"", "\"\\\"\""},
      {"C:\\dir\\file", "C:\\dir\\file"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"back\\\\\"quote", "\"back\\\\\\\\\\\"quote\""},
      {"no blank\\\\", "\"no blank\\\\\\\\\""},
      {"trail\\", "trail\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::quote_windows_argument(c.argument), c.quoted) << c.argument;
  }
  EXPECT_EQ(
      platform::windows_command_line({"C:\\Program Files\\Ovelt\\ffmpeg.exe", {"-b:v", "1 M"}}),
      "\"C:\\Program Files\\Ovelt\\ffmpeg.exe\" -b:v \"1 M\"");
}

TEST(ChildProcess, ArgumentsArriveUnchanged) {
  const std::vector<std::string> arguments = {"15M",
                                              "",
                                              "a b",
                                              "  ",
                                              "a\"b",
                                              "\"",
                                              "\"\"",
                                              "trail\\",
                                              "blank trail\\",
                                              "blank trail\\\\",
                                              "x \\\"y\\\\\"z",
                                              "tab\tand\nline",
                                              "ünïcødé ş",
                                              "%PATH%",
                                              "$HOME",
                                              "a;b|c&d>e",
                                              "*",
                                              "--x=\"y z\"\\"};
  // The same list goes through both modes, and the mode itself is not expected back. One quoting
  // must therefore suit both ways in which the child gets at its arguments.
  for (const char* mode : {"args-crt", "args-system"}) {
    std::vector<std::string> command = {mode};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto finished = run(child_command(command));
    EXPECT_EQ(split_at_nul(finished.output), arguments) << mode;
    EXPECT_EQ(finished.exit_code, 0u);
  }
}

TEST(ChildProcess, ProgramPathWithBlanks) {
  testkit::TempDir dir;
  const std::string folder = platform::join_path(dir.path(), "with blank");
  // Both the folder and the file name hold a blank, so an unquoted program path would break apart
  // at either place.
  ASSERT_TRUE(platform::create_directories(folder));
#ifdef _WIN32
  const std::string copy = platform::join_path(folder, "child copy.exe");
#else
  const std::string copy = platform::join_path(folder, "child copy");
#endif
  std::filesystem::copy_file(test_child(), copy);
  const auto finished = run({copy, {"args-crt", "x"}});
  // The NUL is added as a character because a literal "x\0" converted to std::string would end
  // before it.
  EXPECT_EQ(finished.output, std::string("x") + '\0');
}

TEST(ChildProcess, StandardStreams) {
  testkit::TempDir dir;
  const std::string log = dir.file("errors.log");
  // The old content is longer than the new line, so a file that was not emptied on creation would
  // still show its tail.
  testkit::write_whole_file(log, "older and longer content that must go\n");
  auto errors = platform::OutputFile::create(log);
  ASSERT_OK(errors);
  const auto finished = run(child_command({"output", "to stdout \x01 ş", "to stderr"}), &*errors);
  EXPECT_EQ(finished.output, "to stdout \x01 ş");
  EXPECT_EQ(finished.exit_code, 0u);
  EXPECT_EQ(testkit::read_whole_file(log), "to stderr\n");

  // Standard error to the null device when no file is given; standard input is empty.
  EXPECT_EQ(run(child_command({"output", "out", "err"})).output, "out");
  EXPECT_EQ(run(child_command({"stdin"})).output, "0");
  EXPECT_EQ(run(child_command({"exit", "7"})).exit_code, 7u);
}

TEST(ChildProcess, KillEndsTheOutput) {
  auto started = platform::start_process(child_command({"hold"}), nullptr);
  ASSERT_OK(started);
  uint8_t buffer[64];
  // Waiting for the child's first output makes sure that it is running before it is killed.
  auto got = started->output->read(buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "ready ");
  ASSERT_TRUE(started->process.kill());
  // This read returns only once the write end of the pipe is closed, so it would hang if the kill
  // left the child alive.
  auto rest = testkit::read_to_end(*started->output);
  ASSERT_OK(rest);
  auto code = started->process.wait();
  ASSERT_OK(code);
#ifdef _WIN32
  EXPECT_EQ(*code, 1u);
#else
  // A child ended by a signal reports 128 plus the signal's number, here 9 for SIGKILL.
  EXPECT_EQ(*code, 128u + 9u);
#endif
  started->process.close();
  EXPECT_FALSE(started->process.kill());
}

TEST(ChildProcess, MissingProgram) {
  testkit::TempDir dir;
  for (const std::string& program :
       {dir.file("no-such-program.exe"), std::string("ovelt-no-such-program")}) {
    auto started = platform::start_process({program, {"-x"}}, nullptr);
    ASSERT_FALSE(started) << program;
    // Code 2 means a missing file on both systems, ENOENT and ERROR_FILE_NOT_FOUND, so one
    // expectation serves both.
    EXPECT_EQ(started.error().text, platform::os_error(2).text) << program;
  }
}

TEST(JobObject, ProcessesCanBeAssigned) {
  auto job = platform::JobObject::create_kill_on_close();
  ASSERT_OK(job);
  auto started = platform::start_process(child_command({"hold"}), nullptr);
  ASSERT_TRUE(started);
  // The job is given a child that already runs, unlike a start that takes the job as an argument.
  EXPECT_TRUE(job->assign(started->process));
  (void)started->process.kill();
  (void)started->process.wait();
}

}  // namespace
}  // namespace ovelt

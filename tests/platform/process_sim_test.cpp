#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/byte_streams.h"
#include "support/result_assertions.h"
#include "support/run_process.h"
#include "support/test_env.h"

namespace ovelt {
namespace {

using testkit::test_child;

TEST(ChildProcessSim, InheritsOnlyItsStandardStreams) {
  // A descriptor of the program that would be inherited by a plain fork and exec.
  const int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  auto started = platform::start_process({test_child(), {"fds"}}, nullptr);
  ASSERT_OK(started);
  auto output = testkit::read_to_end(*started->output);
  (void)started->process.wait();
  ::close(stray);
  EXPECT_EQ(output.value_or(""), "0 1 2");
}

TEST(ChildProcessSim, ChildDiesWithTheProgram) {
  // This test process adopts orphans, so it can wait for the child of a program it started.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // The program: starts a child that would run forever, tells its id, and ends.
    auto started = platform::start_process({test_child(), {"hold"}}, nullptr);
    if (!started) ::_exit(1);
    char line[64] = {};
    auto got = started->output->read(std::span(reinterpret_cast<uint8_t*>(line), sizeof line - 1));
    if (!got || *got == 0) ::_exit(1);
    (void)!::write(report[1], line, *got);
    ::_exit(0);
  }
  ::close(report[1]);
  char line[64] = {};
  ASSERT_GT(::read(report[0], line, sizeof line - 1), 0);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::string ready(line);
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  const pid_t child = static_cast<pid_t>(std::stol(ready.substr(6)));
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A program named without a folder runs from an absolute folder of PATH only: an empty or
// relative entry would name the current folder.
TEST(ChildProcessSim, ABareNameIsNotTakenFromTheCurrentFolder) {
  testkit::TempDir planted;
  const std::filesystem::path folder = planted.path();
  std::filesystem::copy_file(test_child(), folder / "ovelt-planted");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const std::vector<std::string> relative_paths = {".", "./", "/usr/bin::/bin", ":/usr/bin",
                                                   "../" + folder.filename().string()};
  for (const std::string& relative : relative_paths) {
    testkit::ScopedEnv path("PATH", relative);
    EXPECT_FALSE(platform::start_process({"ovelt-planted", {"exit", "0"}}, nullptr).has_value())
        << relative;
  }
  {
    testkit::ScopedEnv path("PATH", "/usr/bin:" + folder.string());
    auto started = platform::start_process({"ovelt-planted", {"exit", "0"}}, nullptr);
    ASSERT_OK(started);
    (void)testkit::read_to_end(*started->output);
    EXPECT_TRUE(started->process.wait());
  }
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace ovelt

/*
 * Checks what is special to Windows when a child is started: which handles it inherits, how it is
 * tied to a job object and where a bare program name is looked up. The job tests use a child that
 * stays alive until it is killed, and read its first output to know that it runs. The lookup test
 * changes the current folder and PATH, which belong to the whole process, and puts them back.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/byte_streams.h"
#include "support/result_assertions.h"
#include "support/run_process.h"
#include "support/test_env.h"
#include "win32/process_start.h"
#include "win32/wide.h"

namespace ovelt {
namespace {

using testkit::test_child;

TEST(ChildProcessWin32, InheritsOnlyItsStandardStreams) {
  // An inheritable handle of the program that the child must not get.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // An inherited handle keeps its value in the child, so the number passed as an argument is
  // enough for the child to test whether it got this event.
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const auto value = std::to_string(reinterpret_cast<uintptr_t>(event));
  auto started = platform::start_process({test_child(), {"handle", value}}, nullptr);
  ASSERT_OK(started);
  auto output = testkit::read_to_end(*started->output);
  (void)started->process.wait();
  // The event stays open until the child is done, as there would be no handle to inherit if it
  // were closed before the start.
  CloseHandle(event);
  EXPECT_EQ(output.value_or(""), "closed");
}

TEST(JobObjectWin32, ClosingTheJobKillsItsProcesses) {
  auto started = platform::start_process({test_child(), {"hold"}}, nullptr);
  ASSERT_OK(started);
  uint8_t ready[6];
  auto got = started->output->read(ready);
  ASSERT_TRUE(got && *got > 0);
  {
    // The job lives only in this block; leaving it closes the job while the process object outside
    // can still be read and waited for.
    auto job = platform::JobObject::create_kill_on_close();
    ASSERT_OK(job);
    ASSERT_TRUE(job->assign(started->process));
  }
  // The child was waiting; its pipe ends when the job's end kills it.
  EXPECT_TRUE(testkit::read_to_end(*started->output));
  EXPECT_TRUE(started->process.wait());
}

TEST(JobObjectWin32, TheChildIsInTheJobBeforeItRuns) {
  auto job = platform::JobObject::create_kill_on_close();
  ASSERT_OK(job);
  for (const bool with_job : {false, true}) {
    SCOPED_TRACE(with_job ? "with a job" : "without one");
    auto started = platform::win32::start_suspended({test_child(), {"hold"}}, nullptr,
                                                    with_job ? &*job : nullptr);
    ASSERT_OK(started);
    EXPECT_FALSE(started->job_error.has_value());
    const HANDLE process = platform::win32::process_handle(started->process);
    BOOL in_job = FALSE;
    // A null job asks whether the process is in any job at all, so the round without one also
    // relies on the test program not passing a job of its own to its children.
    ASSERT_TRUE(IsProcessInJob(process, nullptr, &in_job));
    EXPECT_EQ(in_job != FALSE, with_job);
    // Still suspended: its main thread has never run.
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The read below needs this first: a suspended child writes nothing, and the read would wait
    // forever.
    ASSERT_OK(platform::win32::resume(*started));
    uint8_t ready[6];
    auto got = started->output->read(ready);
    ASSERT_TRUE(got && *got > 0);
    ASSERT_TRUE(started->process.kill());
    EXPECT_TRUE(started->process.wait());
  }
}

TEST(JobObjectWin32, StartProcessPutsTheChildInTheJob) {
  auto created = platform::JobObject::create_kill_on_close();
  ASSERT_OK(created);
  // The optional lets the test end the job at a chosen moment while the started process is still
  // in use.
  std::optional<platform::JobObject> job(std::move(*created));
  auto started = platform::start_process({test_child(), {"hold"}}, nullptr, &*job);
  ASSERT_OK(started);
  // The job's error is kept apart from the result of the start, so a successful start alone does
  // not show that the child joined the job.
  EXPECT_FALSE(started->job_error.has_value());
  BOOL in_job = FALSE;
  ASSERT_TRUE(IsProcessInJob(platform::win32::process_handle(started->process), nullptr, &in_job));
  EXPECT_TRUE(in_job);
  uint8_t ready[6];
  auto got = started->output->read(ready);
  ASSERT_TRUE(got && *got > 0);
  job.reset();  // the job's end kills it
  EXPECT_TRUE(testkit::read_to_end(*started->output));
  EXPECT_TRUE(started->process.wait());
}

// Sets an environment variable for one test and puts the old value back.
class ScopedPath {
 public:
  explicit ScopedPath(const std::wstring& value) {
    // With no buffer the call returns the size including the final NUL, such as 5 for "C:\a", so
    // the last character is dropped after the second call. For an unset variable the size is 0,
    // and the check keeps pop_back off an empty string.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    old_.resize(size);
    GetEnvironmentVariableW(L"PATH", old_.data(), size);
    if (!old_.empty()) old_.pop_back();
    SetEnvironmentVariableW(L"PATH", value.c_str());
  }
  // The destructor also runs when a failed ASSERT returns from the test early.
  ~ScopedPath() { SetEnvironmentVariableW(L"PATH", old_.c_str()); }

 private:
  std::wstring old_;
};

// A program named without a folder runs from a folder of PATH, never from the current one.
TEST(ChildProcessWin32, ABareNameIsNotTakenFromTheCurrentFolder) {
  testkit::TempDir planted;
  const std::wstring planted_folder = platform::win32::wide(planted.path());
  ASSERT_TRUE(CopyFileW(platform::win32::wide(test_child()).c_str(),
                        (planted_folder + L"\\ovelt-planted.exe").c_str(), FALSE));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  // From here on the planted program lies in the current folder, where a lookup that includes this
  // folder would find it.
  ASSERT_TRUE(SetCurrentDirectoryW(planted_folder.c_str()));
  {
    ScopedPath path(L"C:\\windows\\system32");
    const auto started = platform::start_process({"ovelt-planted", {"exit", "0"}}, nullptr);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().text, platform::os_error(ERROR_FILE_NOT_FOUND).text);
  }
  // Relative entries of PATH name the current folder too.
  const std::wstring planted_name = std::filesystem::path(planted_folder).filename().wstring();
  // The third value holds an empty entry and a dot after a real folder, and the last one leaves
  // the planted folder and comes straight back to it.
  for (const std::wstring& relative :
       {std::wstring(L"."), std::wstring(L".\\"), std::wstring(L"C:\\windows\\system32;;."),
        L"..\\" + planted_name}) {
    ScopedPath path(relative);
    const auto started = platform::start_process({"ovelt-planted", {"exit", "0"}}, nullptr);
    EXPECT_FALSE(started.has_value());
  }
  {
    // The counterpart to the refusals above: the same name starts once its absolute folder is in
    // PATH, so the copy itself can run.
    ScopedPath path(L"C:\\windows\\system32;" + planted_folder);
    auto started = platform::start_process({"ovelt-planted", {"exit", "0"}}, nullptr);
    ASSERT_OK(started);
    (void)testkit::read_to_end(*started->output);
    EXPECT_TRUE(started->process.wait());
  }
  // Windows does not remove a folder that is a process's current one, so this comes before the
  // temporary folder goes out of scope.
  SetCurrentDirectoryW(previous);
}

}  // namespace
}  // namespace ovelt

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/byte_streams.h"
#include "support/result_assertions.h"
#include "support/run_process.h"

namespace ovelt {
namespace {

using testing::test_child;

TEST(ChildProcessWin32, InheritsOnlyItsStandardStreams) {
  // An inheritable handle of the program that the child must not get.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const auto value = std::to_string(reinterpret_cast<uintptr_t>(event));
  auto started = platform::start_process({test_child(), {"handle", value}}, nullptr);
  ASSERT_OK(started);
  auto output = testing::read_to_end(*started->output);
  (void)started->process.wait();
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
    auto job = platform::JobObject::create_kill_on_close();
    ASSERT_OK(job);
    ASSERT_TRUE(job->assign(started->process));
  }
  // The child was waiting; its pipe ends when the job's end kills it.
  EXPECT_TRUE(testing::read_to_end(*started->output));
  EXPECT_TRUE(started->process.wait());
}

}  // namespace
}  // namespace ovelt

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/driver_setup.h"
#include "platform/pipe_client.h"
#include "support/result_assertions.h"
#include "win32/wide.h"

namespace ovelt {
namespace {

// A named pipe with one instance: while one client holds it, the next open is refused as busy
// and a wait for a free instance ends once the server listens again.
TEST(PipeClientWin32, ABusyPipeIsToldApartAndWaitedFor) {
  const std::string name = "\\\\.\\pipe\\ovelt-test-busy-" + std::to_string(GetCurrentProcessId());
  platform::win32::UniqueHandle server(CreateNamedPipeW(platform::win32::wide(name).c_str(),
                                                        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                                        PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(server.valid()) << GetLastError();

  auto first = platform::open_pipe_client(name);
  ASSERT_OK(first);
  const auto second = platform::open_pipe_client(name);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(platform::is_pipe_busy(second.error())) << second.error().text;

  // The server lets the first client go and listens again.
  ASSERT_TRUE(DisconnectNamedPipe(server.get()));
  platform::win32::UniqueHandle listening(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED connect{};
  connect.hEvent = listening.get();
  EXPECT_FALSE(ConnectNamedPipe(server.get(), &connect));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_OK(platform::wait_named_pipe(name, std::chrono::milliseconds(5000)));
  EXPECT_OK(platform::open_pipe_client(name));
  DWORD ignored = 0;
  EXPECT_TRUE(GetOverlappedResult(server.get(), &connect, &ignored, TRUE));

  // Not busy: a pipe that does not exist.
  const auto missing = platform::open_pipe_client(name + "-missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(platform::is_pipe_busy(missing.error()));
  EXPECT_FALSE(platform::wait_named_pipe(name + "-missing", std::chrono::milliseconds(5000)));
}

TEST(FullPathNameWin32, ARelativePathIsMadeAbsoluteAgainstTheCurrentFolder) {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  ASSERT_GT(length, 0u);
  std::u16string expected(folder, folder + length);
  if (expected.back() != u'\\') expected += u'\\';
  expected += u"driver\\MttVDD.inf";
  const auto full = platform::get_full_path_name(u"driver\\MttVDD.inf");
  ASSERT_OK(full);
  EXPECT_EQ(*full, expected);
  const auto absolute = platform::get_full_path_name(u"C:\\VirtualDisplayDriver\\MttVDD.inf");
  ASSERT_OK(absolute);
  EXPECT_EQ(*absolute, u"C:\\VirtualDisplayDriver\\MttVDD.inf");
}

}  // namespace
}  // namespace ovelt

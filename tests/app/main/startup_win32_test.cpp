#include <windows.h>

#include <gtest/gtest.h>

#include "main/startup.h"
#include "platform/files.h"
#include "support/log_file.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "win32/wide.h"
#include "win32/window_class.h"

namespace ovelt {

using namespace ovelt::app;

namespace {

HWND make_hidden_window(const wchar_t* class_name, const wchar_t* title) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

// One test for everything that needs a window titled "Ovelt": tests of one program may run at
// the same time, and two such windows would find each other. An Explorer window on a folder
// named Ovelt stands above the program's window and is never touched.
TEST(WindowTitledOvelt, SecondInstanceRaisesItAndHideWindowHidesIt) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\Ovelt");
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HWND window = make_hidden_window(platform::win32::PROGRAM_WINDOW_CLASS, L"Ovelt");
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(IsWindowVisible(window));
  HWND other = make_hidden_window(L"CabinetWClass", L"Ovelt");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(FindWindowW(nullptr, L"Ovelt"), other) << "the other window must be found first";

  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {}), std::optional<int>(0));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(IsWindowVisible(other));
  const auto log = testkit::read_log(appdata.path());
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->substr(7), " süreç açıldı\n");

  ShowWindow(other, SW_SHOW);
  hide_window();
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(IsWindowVisible(other));
  ShowWindow(other, SW_HIDE);
  show_existing_window();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(IsWindowVisible(other));

  DestroyWindow(window);
  CloseHandle(mutex);
  // Nothing to find: both do nothing, to the other window too.
  show_existing_window();
  EXPECT_FALSE(IsWindowVisible(other));
  ShowWindow(other, SW_SHOW);
  hide_window();
  EXPECT_TRUE(IsWindowVisible(other));
  DestroyWindow(other);
}

TEST(CommandLine, AnArgumentThatIsNotUnicodeDoesNotEndTheProgramAbnormally) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  // An unpaired surrogate: it becomes U+FFFD, matches no option, and the program starts (here
  // without a window it can make, so it ends with EXIT_WITHOUT_WINDOW) or, when another test
  // holds the mutex, ends as a second instance with exit code 0.
  const std::wstring program = platform::win32::wide(testkit::ovelt_program());
  std::wstring command_line = L"\"" + program + L"\" --surucu-var-mi\xD800";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  const auto log = testkit::read_log(appdata.path());
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find(" süreç açıldı\n"), std::string::npos);
  const bool first_instance = log->find(" eski sanal ekran temizlendi\n") != std::string::npos;
  EXPECT_EQ(code, first_instance ? static_cast<DWORD>(testkit::EXIT_WITHOUT_WINDOW) : 0u) << *log;
}

}  // namespace
}  // namespace ovelt

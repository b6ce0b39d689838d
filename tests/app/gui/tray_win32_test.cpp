// The tray under Wine's headless prefix of the shared tests, which has no notification area:
// the menus are real, the icon cannot be added.
#include <gtest/gtest.h>

#include <windows.h>

#include "gui/tray.h"
#include "support/log_file.h"
#include "support/result_assertions.h"
#include "support/test_env.h"
#include "win32/tray_win32.h"

namespace ovelt {
namespace {

using namespace ovelt::platform;

TEST(Win32Menu, EntriesMarksAndAFlipFromTheProgramAreInThePopupMenu) {
  const auto open = make_menu_item("Öffnen", true);
  const auto off = make_menu_item("Off", false);
  const auto check = make_check_menu_item("Check", true, true);
  Menu menu = make_menu();
  const MenuEntry entries[] = {open, off, make_menu_separator(), check};
  ASSERT_OK(append_menu_items(menu, entries));
  HMENU handle = win32::menu_handle(menu);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(GetMenuItemCount(handle), 4);
  wchar_t text[32] = {};
  GetMenuStringW(handle, 0, text, 32, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(text), L"\u00d6ffnen");
  EXPECT_EQ(GetMenuItemID(handle, 0), win32::menu_command_of(menu_item_id(open)).value_or(0));
  EXPECT_NE(GetMenuState(handle, 1, MF_BYPOSITION) & MF_GRAYED, 0u);
  EXPECT_NE(GetMenuState(handle, 2, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  EXPECT_NE(GetMenuState(handle, 3, MF_BYPOSITION) & MF_CHECKED, 0u);
  set_checked(check, false);
  EXPECT_EQ(GetMenuState(handle, 3, MF_BYPOSITION) & MF_CHECKED, 0u);
}

// Without a notification area the icon cannot be added: build_tray logs the error and gives
// nothing, so the program runs on without a tray.
TEST(Win32Tray, WithoutANotificationAreaTheBuildFailureIsLogged) {
  if (FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr) {
    GTEST_SKIP() << "this prefix has a notification area";
  }
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  EXPECT_FALSE(app::build_tray().has_value());
  const auto log = testkit::read_log(appdata.path());
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find(" tepsi simgesi olmadı: Shell_NotifyIconW(NIM_ADD) failed"),
            std::string::npos)
      << *log;
  set_menu_event_handler(nullptr);
  set_tray_icon_event_handler(nullptr);
}

}  // namespace
}  // namespace ovelt

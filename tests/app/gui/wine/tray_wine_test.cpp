// The program's tray under Wine: Wine's notification area, a real popup menu and the real
// registry, driven by posting to the hidden window what the notification area and the menu
// would send it.
#include <gtest/gtest.h>

#include "autostart/autostart.h"
#include "gui/tray.h"
#include "main/status.h"
#include "platform/system.h"
#include "support/test_env.h"
#include "support/wine_helpers.h"
#include "win32/tray_win32.h"

namespace ovelt {
namespace {

using namespace ovelt::app;
namespace win32 = platform::win32;

// Whether the notification area holds the icon of this window (a change of nothing succeeds
// only for an icon it has).
bool icon_shown(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = win32::TRAY_ICON_UID;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

std::wstring menu_text(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

bool checked(HMENU menu, UINT position) {
  return (GetMenuState(menu, position, MF_BYPOSITION) & MF_CHECKED) != 0;
}

void delete_run_value() {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                     L"Ovelt");
}

class WineTray : public testing::Test {
 protected:
  void SetUp() override {
    delete_run_value();
    PAUSED = false;
    handles = build_tray();
    ASSERT_TRUE(handles.has_value()) << "no tray icon under Wine";
    hidden = win32::tray_window(handles->icon);
    menu = win32::tray_menu(handles->icon);
  }
  void TearDown() override {
    handles.reset();
    platform::set_menu_event_handler(nullptr);
    platform::set_tray_icon_event_handler(nullptr);
    delete_run_value();
    PAUSED = false;
  }

  // What the notification area sends for a mouse event over the icon (NOTIFYICON_VERSION_4).
  void post_icon(UINT event) const {
    PostMessageW(hidden, win32::TRAY_CALLBACK_MESSAGE, 0, MAKELPARAM(event, win32::TRAY_ICON_UID));
  }
  // What a popup menu sends its owner when an item is chosen.
  void choose(const platform::MenuId& id) const {
    const auto command = win32::menu_command_of(id);
    ASSERT_TRUE(command.has_value()) << id;
    PostMessageW(hidden, WM_COMMAND, MAKEWPARAM(*command, 0), 0);
  }
  platform::MenuId id_at(UINT position) const {
    return std::to_string(GetMenuItemID(menu, static_cast<int>(position)));
  }

  testkit::TempDir appdata;
  testkit::ScopedEnv appdata_env{"APPDATA", appdata.path()};
  testkit::ScopedEnv language{"OVELT_LANG", "en"};
  testkit::ProgramWindow program_window;
  std::optional<TrayHandles> handles;
  HWND hidden = nullptr;
  HMENU menu = nullptr;
};

TEST_F(WineTray, TheIconIsShownWithItsFiveEntries) {
  EXPECT_TRUE(icon_shown(hidden));
  EXPECT_FALSE(IsWindowVisible(hidden));
  wchar_t title[16] = {};
  GetWindowTextW(hidden, title, 16);
  EXPECT_EQ(std::wstring(title), L"") << "FindWindowW(\"Ovelt\") must find the program's window";
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  EXPECT_EQ(menu_text(menu, 0), L"Open Ovelt");
  EXPECT_EQ(menu_text(menu, 1), L"Connect to tablet");
  EXPECT_EQ(menu_text(menu, 2), L"Start with Windows");
  EXPECT_NE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  EXPECT_EQ(menu_text(menu, 4), L"Quit");
  EXPECT_FALSE(checked(menu, 0));
  EXPECT_TRUE(checked(menu, 1));
  EXPECT_FALSE(checked(menu, 2));
  for (UINT position : {0u, 1u, 2u, 4u}) {  // a separator is never enabled
    EXPECT_EQ(GetMenuState(menu, position, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), 0u);
  }
}

TEST_F(WineTray, StartWithWindowsIsMarkedWhenTheRunValueExistsAtBuildTime) {
  handles.reset();
  const wchar_t data[] = L"\"C:\\Old\\ovelt.exe\" --arka-planda";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            L"Ovelt", REG_SZ, data, sizeof data),
            ERROR_SUCCESS);
  handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  EXPECT_TRUE(checked(win32::tray_menu(handles->icon), 2));
}

TEST_F(WineTray, ConnectFlipsPausedAndTheMenusMark) {
  choose(id_at(1));
  platform::dispatch_tray_events();
  EXPECT_TRUE(PAUSED);
  EXPECT_FALSE(checked(menu, 1));
  choose(id_at(1));
  platform::dispatch_tray_events();
  EXPECT_FALSE(PAUSED);
  EXPECT_TRUE(checked(menu, 1));

  // The window's Disconnect button, through the handle.
  platform::set_checked(handles->connect_item, false);
  EXPECT_FALSE(checked(menu, 1));
}

TEST_F(WineTray, OpenShowsTheWindow) {
  ASSERT_FALSE(program_window.visible());
  choose(id_at(0));
  platform::dispatch_tray_events();
  EXPECT_TRUE(program_window.visible());
}

TEST_F(WineTray, StartWithWindowsWritesAndDeletesTheRealValue) {
  choose(id_at(2));
  platform::dispatch_tray_events();
  const auto value = testkit::query_run_value();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, "REG_SZ");
  EXPECT_EQ(value->data, testkit::run_value_text(platform::executable_path().value_or("?")));
  EXPECT_TRUE(checked(menu, 2));

  choose(id_at(2));
  platform::dispatch_tray_events();
  EXPECT_FALSE(testkit::query_run_value().has_value());
  EXPECT_FALSE(checked(menu, 2));
}

// A left click: the window is shown by the icon handler before the menu opens at the cursor.
TEST_F(WineTray, ReleasingTheLeftButtonShowsTheWindowThenOpensTheMenu) {
  testkit::MenuWatcher watcher(hidden, program_window.get());
  post_icon(WM_LBUTTONDOWN);
  post_icon(WM_LBUTTONUP);
  post_icon(NIN_SELECT);
  platform::dispatch_tray_events();
  watcher.stop();
  EXPECT_EQ(watcher.openings(), 1);
  EXPECT_EQ(watcher.window_visible_at_open(), std::vector<bool>{true});
  EXPECT_TRUE(program_window.visible());
}

// After the menu closes, the keyboard is the shown window's again: typed digits reach it.
TEST_F(WineTray, AfterALeftClickAndAClosedMenuTheShownWindowHasTheKeyboard) {
  testkit::MenuWatcher watcher(hidden, program_window.get());
  post_icon(WM_LBUTTONDOWN);
  post_icon(WM_LBUTTONUP);
  platform::dispatch_tray_events();
  watcher.stop();
  ASSERT_EQ(watcher.openings(), 1);
  EXPECT_EQ(GetForegroundWindow(), program_window.get());
  MSG stale;
  while (PeekMessageW(&stale, program_window.get(), 0, 0, PM_REMOVE)) DispatchMessageW(&stale);
  std::vector<INPUT> inputs;
  for (const wchar_t digit : std::wstring(L"3456")) {
    for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = digit;
      input.ki.dwFlags = KEYEVENTF_UNICODE | up;
      inputs.push_back(input);
    }
  }
  ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
            inputs.size());
  std::wstring typed;
  for (int tries = 0; tries < 200 && typed.size() < 4; ++tries) {
    MSG message;
    while (PeekMessageW(&message, program_window.get(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      if (message.message == WM_CHAR) typed += static_cast<wchar_t>(message.wParam);
    }
    if (typed.size() < 4) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  EXPECT_EQ(typed, L"3456");
}

// A right click: the menu opens once (the WM_CONTEXTMENU that follows the release does not open
// it again); the window stays hidden.
TEST_F(WineTray, ReleasingTheRightButtonOpensTheMenuOnceWithoutTheWindow) {
  testkit::MenuWatcher watcher(hidden, program_window.get());
  post_icon(WM_RBUTTONDOWN);
  post_icon(WM_RBUTTONUP);
  post_icon(WM_CONTEXTMENU);
  platform::dispatch_tray_events();
  watcher.stop();
  EXPECT_EQ(watcher.openings(), 1);
  EXPECT_FALSE(program_window.visible());
}

TEST_F(WineTray, DoubleClicksMovesAndTheMiddleButtonDoNothing) {
  testkit::MenuWatcher watcher(hidden, program_window.get());
  for (UINT event : {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MOUSEMOVE, WM_MBUTTONDOWN, WM_MBUTTONUP,
                     NIN_POPUPOPEN, NIN_POPUPCLOSE}) {
    post_icon(event);
  }
  platform::dispatch_tray_events();
  watcher.stop();
  EXPECT_EQ(watcher.openings(), 0);
  EXPECT_FALSE(program_window.visible());
  EXPECT_FALSE(PAUSED);
}

// Explorer restarting: its new notification area announces itself, and the icon is added again.
TEST_F(WineTray, TheIconIsAddedAgainWhenTheTaskbarIsMadeAnew) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hidden;
  data.uID = win32::TRAY_ICON_UID;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(icon_shown(hidden));
  PostMessageW(hidden, win32::taskbar_created_message(), 0, 0);
  platform::dispatch_tray_events();
  EXPECT_TRUE(icon_shown(hidden));
}

TEST_F(WineTray, QuitEndsTheProcessWithZero) {
  const platform::MenuId quit = id_at(4);
  EXPECT_EXIT(
      {
        choose(quit);
        platform::dispatch_tray_events();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ovelt

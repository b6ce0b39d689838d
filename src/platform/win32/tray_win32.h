// The Windows tray facility's own values, for the tests that drive it through the hidden
// window's messages as the notification area and a popup menu would.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/tray.h"

namespace ovelt::platform::win32 {

// The notification area's callback message to the hidden window (the icon's event in the low
// word of lParam, as NOTIFYICON_VERSION_4 sends it) and the icon's id.
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 1;
inline constexpr UINT TRAY_ICON_UID = 1;

// The hidden top-level window that owns the icon and its menu, and the menu.
HWND tray_window(const TrayIcon& icon);
HMENU tray_menu(const TrayIcon& icon);

// A menu's popup menu (none before the first append).
HMENU menu_handle(const Menu& menu);

// The WM_COMMAND id of the item with this id.
std::optional<uint16_t> menu_command_of(std::string_view id);

// RegisterWindowMessageW("TaskbarCreated").
UINT taskbar_created_message();

}  // namespace ovelt::platform::win32

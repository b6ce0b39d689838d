// The tray icon and its menu: open the window, connect or disconnect the tablet, start with
// Windows, quit. Built once per run on the main thread; its handlers run there too, while the
// window loop dispatches the tray's events (platform::dispatch_tray_events).
#pragma once

#include <optional>

#include "platform/tray.h"

namespace ovelt::app {

struct TrayHandles {
  // The tray icon, which owns the menu; the icon is shown while it exists.
  platform::TrayIcon icon;
  // The menu's "Connect to tablet" check item: the window sets its mark with
  // platform::set_checked.
  platform::CheckMenuItem connect_item;
};

struct TrayMenuIds {
  platform::MenuId quit_id;
  platform::MenuId open_id;
  platform::MenuId connect_id;
  platform::MenuId autostart_id;
};

// Makes the menu (Open, Connect to tablet, Start with Windows, a separator, Quit) in the
// language of the texts, installs the two handlers and shows the icon. Nothing when a step
// fails: when appending the items fails no handler is installed; a failed icon build is logged.
std::optional<TrayHandles> build_tray();

// A chosen menu item: Quit ends the program, Open shows the window, Connect to tablet flips
// PAUSED (the item's mark has flipped already), Start with Windows switches the Run value.
void on_menu_event(const TrayMenuIds& ids, const platform::MenuEvent& event);

// Releasing the left button over the icon shows the window; every other event does nothing.
void on_tray_icon_event(const platform::TrayIconEvent& event);

}  // namespace ovelt::app

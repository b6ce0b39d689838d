// The notification-area icon and its context menu: menu items, a menu, an icon from RGBA
// pixels, the tray icon itself, and the two process-wide handlers that its events reach.
//
// Everything here belongs to the thread that builds the tray icon (the program's main thread):
// the handlers run on it, while that thread's messages are dispatched. Windows: a hidden
// top-level window of that thread receives the notification area's messages, so the thread's
// own message loop delivers them; the simulated desktop queues the clicks that tests script
// until dispatch_tray_events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/unique_handle.h"

namespace ovelt::platform {

// The id the facility gives each item it makes: unique within the process, compared byte for
// byte.
using MenuId = std::string;

struct MenuItemState;  // the facility's own record of an item

// A plain item, a check item and a separator. Copies are handles on the same item; the menus
// that hold an item keep it alive.
struct MenuItem {
  std::shared_ptr<MenuItemState> state;
};
struct CheckMenuItem {
  std::shared_ptr<MenuItemState> state;
};
struct MenuSeparator {
  std::shared_ptr<MenuItemState> state;
};
using MenuEntry = std::variant<MenuItem, CheckMenuItem, MenuSeparator>;

MenuItem make_menu_item(std::string_view text, bool enabled);
CheckMenuItem make_check_menu_item(std::string_view text, bool enabled, bool checked);
MenuSeparator make_menu_separator();

const MenuId& menu_item_id(const MenuItem& item);
const MenuId& menu_item_id(const CheckMenuItem& item);

// The item's check mark. A click on a check item flips its mark before the menu-event handler
// runs; set_checked sets it from the program, in every menu that shows the item.
bool is_checked(const CheckMenuItem& item);
void set_checked(const CheckMenuItem& item, bool checked);

struct MenuState;

// A popup menu; it keeps its items alive.
struct Menu {
  std::shared_ptr<MenuState> state;
};
Menu make_menu();

// Appends the entries in their order, in one call. On failure none of them is in the menu.
Result<void> append_menu_items(Menu& menu, std::span<const MenuEntry> entries);

// A chosen menu item.
struct MenuEvent {
  MenuId id;
};
using MenuEventHandler = std::function<void(const MenuEvent&)>;

// Mouse events on the tray icon.
enum class MouseButton : uint8_t { Left, Right, Middle };
enum class ButtonState : uint8_t { Pressed, Released };
namespace tray_event {
struct Click {
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Released;
};
struct DoubleClick {
  MouseButton button = MouseButton::Left;
};
struct Enter {};  // the pointer came over the icon
struct Move {};   // the pointer moved over the icon
struct Leave {};  // the pointer left the icon
}  // namespace tray_event
using TrayIconEvent = std::variant<tray_event::Click, tray_event::DoubleClick, tray_event::Enter,
                                   tray_event::Move, tray_event::Leave>;
using TrayIconEventHandler = std::function<void(const TrayIconEvent&)>;

// The process-wide handlers; a later call replaces the handler installed before. Releasing the
// left or the right button over the icon opens its menu at the cursor, after the icon-event
// handler has run.
void set_menu_event_handler(MenuEventHandler handler);
void set_tray_icon_event_handler(TrayIconEventHandler handler);

// An icon picture (Windows: an HICON), released with its owner.
struct IconTraits {
  using value_type = uintptr_t;
  static value_type invalid() { return 0; }
  static void close(value_type icon);
};
using Icon = UniqueHandle<IconTraits>;

// An icon of width × height pixels from RGBA bytes (rows top first, alpha not premultiplied).
Result<Icon> make_icon_from_rgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

struct TrayIconState;
struct TrayIconStateDeleter {
  void operator()(TrayIconState* state) const;
};

// The icon in the notification area with its tooltip and menu, which it owns. The icon is
// shown while this exists; destroying it removes the icon. It comes back by itself when the
// notification area is made anew (Explorer restarting).
struct TrayIcon {
  std::unique_ptr<TrayIconState, TrayIconStateDeleter> state;
};

// Shows the icon; the tray icon takes the menu and the icon over.
Result<TrayIcon> build_tray_icon(Menu menu, std::string_view tooltip, Icon icon);

// Delivers the tray's waiting events to the handlers, on the calling thread, which must be the
// one that built the tray icon. The window loop calls it on each pass. Windows: the hidden
// window's messages (the thread's own message loop already delivers them, so this only
// catches up); the simulated desktop: the clicks that tests scripted.
void dispatch_tray_events();

}  // namespace ovelt::platform

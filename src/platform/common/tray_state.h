// Inside the tray facility: the records of items and menus, shared by the portable part
// (common/tray.cpp) and the backend that draws them (win32/tray.cpp or sim/tray.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tray.h"

namespace ovelt::platform {

// A native popup menu (Windows: an HMENU), destroyed with its owner.
struct NativeMenuTraits {
  using value_type = uintptr_t;
  static value_type invalid() { return 0; }
  static void close(value_type menu);
};
using NativeMenu = UniqueHandle<NativeMenuTraits>;

struct MenuItemState {
  enum class Kind : uint8_t { Plain, Check, Separator };
  Kind kind = Kind::Plain;
  MenuId id;
  // The number a native menu reports when the item is chosen (Windows: the WM_COMMAND id);
  // the id is its decimal text. 0 when the process has made more items than a menu can tell
  // apart.
  uint16_t command = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  // The menus that show the item, for set_checked.
  std::vector<std::weak_ptr<MenuState>> menus;
};

struct MenuState {
  NativeMenu native;  // made at the first append
  std::vector<std::shared_ptr<MenuItemState>> items;
};

// The backend's native menu calls.
Result<NativeMenu> native_create_menu();
Result<void> native_append_item(uintptr_t menu, const MenuItemState& item);
// Takes the last `count` entries out of the menu again.
void native_remove_last_items(uintptr_t menu, size_t count);
void native_check_item(uintptr_t menu, uint16_t command, bool checked);

namespace tray {

// The native menu of a menu, made when it has none yet.
Result<uintptr_t> native_menu_of(MenuState& menu);

// The user chose the item with this command in the menu: a check item's mark flips first,
// then the menu-event handler runs with the item's id. A command of no enabled item of the menu
// does nothing.
void deliver_menu_command(const MenuState& menu, uint32_t command);

// Runs the icon-event handler; true when the menu opens now (the left or the right button was
// released over the icon).
bool deliver_icon_event(const TrayIconEvent& event);

}  // namespace tray
}  // namespace ovelt::platform

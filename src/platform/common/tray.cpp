// The portable part of the tray facility: item ids, check marks, the handlers and the order in
// which a click reaches them. The backends draw the menus and report the clicks.
#include <atomic>
#include <limits>
#include <mutex>

#include "common/tray_state.h"

namespace ovelt::platform {
namespace {

// Commands start at 1: 0 is what a popup menu reports when nothing was chosen.
std::atomic<uint32_t> g_next_command{1};

// Guards both handlers. It is held while one is replaced or copied, not while one runs.
std::mutex g_handlers_lock;
MenuEventHandler g_menu_handler;
TrayIconEventHandler g_icon_handler;

// The text id and the native command come from the same number, so an item keeps both for its life
// and no number is reused until the 32-bit counter wraps.
std::shared_ptr<MenuItemState> new_item(MenuItemState::Kind kind, std::string_view text,
                                        bool enabled, bool checked) {
  auto item = std::make_shared<MenuItemState>();
  const uint32_t number = g_next_command.fetch_add(1);
  item->kind = kind;
  item->id = std::to_string(number);
  // Commands have 16 bits. From number 65536 on the command is 0, which append_menu_items refuses;
  // a plain cast would repeat the commands of earlier items.
  item->command =
      number <= std::numeric_limits<uint16_t>::max() ? static_cast<uint16_t>(number) : 0;
  item->text = std::string(text);
  item->enabled = enabled;
  item->checked = checked;
  return item;
}

// An item can sit in several menus, so its mark is updated in each one that still exists and has a
// native menu. The weak references keep an item from holding its menus alive.
void show_mark(MenuItemState& item) {
  for (const auto& weak : item.menus) {
    if (const auto menu = weak.lock(); menu && menu->native) {
      native_check_item(menu->native.get(), item.command, item.checked);
    }
  }
}

const std::shared_ptr<MenuItemState>& state_of(const MenuEntry& entry) {
  return std::visit(
      [](const auto& item) -> const std::shared_ptr<MenuItemState>& { return item.state; }, entry);
}

}  // namespace

MenuItem make_menu_item(std::string_view text, bool enabled) {
  return MenuItem{new_item(MenuItemState::Kind::Plain, text, enabled, false)};
}

CheckMenuItem make_check_menu_item(std::string_view text, bool enabled, bool checked) {
  return CheckMenuItem{new_item(MenuItemState::Kind::Check, text, enabled, checked)};
}

// A separator takes a command number too, so it counts towards the same limit as the other items.
MenuSeparator make_menu_separator() {
  return MenuSeparator{new_item(MenuItemState::Kind::Separator, "", true, false)};
}

const MenuId& menu_item_id(const MenuItem& item) { return item.state->id; }
const MenuId& menu_item_id(const CheckMenuItem& item) { return item.state->id; }

bool is_checked(const CheckMenuItem& item) { return item.state->checked; }

// The shared state changes first, because show_mark draws what it finds there; copies of the item
// see the new value as well.
void set_checked(const CheckMenuItem& item, bool checked) {
  item.state->checked = checked;
  show_mark(*item.state);
}

Menu make_menu() { return Menu{std::make_shared<MenuState>()}; }

// Appends all entries or none. The native menu is filled first, and the shared state is linked
// once every native append has succeeded.
Result<void> append_menu_items(Menu& menu, std::span<const MenuEntry> entries) {
  const auto native = tray::native_menu_of(*menu.state);
  if (!native) return fail(native.error());
  size_t appended = 0;
  for (const auto& entry : entries) {
    const auto& item = state_of(entry);
    Result<void> added = item->command == 0
                             ? fail(ErrorKind::Other, "too many menu items for one process")
                             : native_append_item(*native, *item);
    if (!added) {
      // Takes back the entries this call added, leaving those of earlier calls in place.
      native_remove_last_items(*native, appended);
      return added;
    }
    ++appended;
  }
  for (const auto& entry : entries) {
    const auto& item = state_of(entry);
    // From here show_mark can reach the menu from the item, and deliver_menu_command can find the
    // item from the menu.
    item->menus.push_back(menu.state);
    menu.state->items.push_back(item);
  }
  return {};
}

void set_menu_event_handler(MenuEventHandler handler) {
  std::lock_guard lock(g_handlers_lock);
  g_menu_handler = std::move(handler);
}

void set_tray_icon_event_handler(TrayIconEventHandler handler) {
  std::lock_guard lock(g_handlers_lock);
  g_icon_handler = std::move(handler);
}

namespace tray {

// The native menu is created on first use and kept in the state; after a failure the state stays
// empty, so a later call tries again.
Result<uintptr_t> native_menu_of(MenuState& menu) {
  if (!menu.native) {
    auto made = native_create_menu();
    if (!made) return fail(made.error());
    menu.native = std::move(*made);
  }
  return menu.native.get();
}

void deliver_menu_command(const MenuState& menu, uint32_t command) {
  // Besides meaning that nothing was chosen, 0 is the command of items past the 16-bit limit, so
  // it must not be looked up.
  if (command == 0) return;
  for (const auto& item : menu.items) {
    if (item->command != command) continue;
    if (item->kind == MenuItemState::Kind::Separator || !item->enabled) return;
    if (item->kind == MenuItemState::Kind::Check) {
      // Flipped before the handler runs, so is_checked called from the handler gives the new
      // state.
      item->checked = !item->checked;
      show_mark(*item);
    }
    MenuEventHandler handler;
    {
      std::lock_guard lock(g_handlers_lock);
      // The handler is copied and called after the lock is released; it may then set another
      // handler without blocking on a mutex its own thread holds.
      handler = g_menu_handler;
    }
    // A copy of the id: the handler may end the process or change the menu.
    const MenuEvent event{item->id};
    if (handler) handler(event);
    return;
  }
}

// The handler gets every event, while the result is true just for the release of the left or right
// button; a press, another button or another kind of event gives false.
bool deliver_icon_event(const TrayIconEvent& event) {
  TrayIconEventHandler handler;
  {
    std::lock_guard lock(g_handlers_lock);
    handler = g_icon_handler;
  }
  if (handler) handler(event);
  const auto* click = std::get_if<tray_event::Click>(&event);
  return click != nullptr && click->state == ButtonState::Released &&
         (click->button == MouseButton::Left || click->button == MouseButton::Right);
}

}  // namespace tray
}  // namespace ovelt::platform

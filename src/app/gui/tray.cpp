/*
 * Builds the tray icon with its menu and routes the events of both into the program. The menu
 * handler keeps its own copy of the item ids and compares each event with them, while the icon and
 * the connect item go back to the caller, who must keep them. Connecting and disconnecting pass
 * through the PAUSED flag alone, which the connection thread reads.
 */
#include "gui/tray.h"

#include <array>
#include <string_view>
#include <utility>

#include "autostart/autostart.h"
#include "gui/icon.h"
#include "log/log.h"
#include "main/startup.h"
#include "main/status.h"
#include "texts/texts.h"

namespace ovelt::app {

using base::TextId;

namespace {
constexpr std::string_view TRAY_TOOLTIP = "Ovelt";
// Has to match the side of the picture from app_icon, whose buffer holds 64 x 64 x 4 = 16384
// bytes.
constexpr uint32_t TRAY_ICON_SIZE = 64;
}  // namespace

std::optional<TrayHandles> build_tray() {
  const base::Texts& texts = base::texts();
  const std::string_view open_text = texts[TextId::OpenApp];
  const std::string_view quit_text = texts[TextId::Quit];
  const std::string_view connect_text = texts[TextId::ConnectToTablet];
  const std::string_view autostart_text = texts[TextId::StartWithWindows];

  const platform::MenuItem open = platform::make_menu_item(open_text, true);
  const platform::MenuItem quit = platform::make_menu_item(quit_text, true);
  platform::CheckMenuItem connect = platform::make_check_menu_item(connect_text, true, true);
  const platform::CheckMenuItem autostart =
      platform::make_check_menu_item(autostart_text, true, autostart_enabled());

  platform::Menu menu = platform::make_menu();
  const platform::MenuSeparator separator = platform::make_menu_separator();
  const std::array<platform::MenuEntry, 5> entries{open, connect, autostart, separator, quit};
  if (!platform::append_menu_items(menu, entries)) return std::nullopt;

  // Filled by position in the order TrayMenuIds declares its fields, which is not the menu's
  // order. All four have the same type, so the compiler would not notice a swap.
  TrayMenuIds ids{platform::menu_item_id(quit), platform::menu_item_id(open),
                  platform::menu_item_id(connect), platform::menu_item_id(autostart)};
  platform::set_menu_event_handler(
      [ids = std::move(ids)](const platform::MenuEvent& event) { on_menu_event(ids, event); });
  platform::set_tray_icon_event_handler(on_tray_icon_event);

  const std::vector<uint8_t> pixels = app_icon().pixels;
  auto icon = platform::make_icon_from_rgba(pixels, TRAY_ICON_SIZE, TRAY_ICON_SIZE);
  if (!icon) return std::nullopt;

  auto tray_icon = platform::build_tray_icon(std::move(menu), TRAY_TOOLTIP, std::move(*icon));
  if (!tray_icon) {
    base::log_line(base::fill("tepsi simgesi olmadı: {}", tray_icon.error().text));
    return std::nullopt;
  }
  return TrayHandles{std::move(*tray_icon), std::move(connect)};
}

void on_menu_event(const TrayMenuIds& ids, const platform::MenuEvent& event) {
  if (event.id == ids.quit_id) {
    exit_program();
  } else if (event.id == ids.open_id) {
    show_existing_window();
  } else if (event.id == ids.connect_id) {
    // One atomic flip: the connection thread reads the flag meanwhile.
    bool paused = PAUSED.load();
    // A failed exchange loads the current value into paused, so the next try negates a fresh
    // value. The weak form may also fail for no reason, which the loop absorbs.
    while (!PAUSED.compare_exchange_weak(paused, !paused)) {
    }
  } else if (event.id == ids.autostart_id) {
    // The registry decides, not the item's mark.
    set_autostart(!autostart_enabled());
  }
}

void on_tray_icon_event(const platform::TrayIconEvent& event) {
  const auto* click = std::get_if<platform::tray_event::Click>(&event);
  // The pointer is null for the other event kinds, so it is tested first. Waiting for the release
  // makes one click act once.
  if (click != nullptr && click->button == platform::MouseButton::Left &&
      click->state == platform::ButtonState::Released) {
    show_existing_window();
  }
}

}  // namespace ovelt::app

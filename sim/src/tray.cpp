// The tray facility over the simulated notification area.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/tray_state.h"
#include "sim/sim.h"
#include "sim/sim_tray.h"

namespace ovelt::platform {
namespace {

struct NativeEntry {
  sim::SimMenuEntry entry;
  uint16_t command = 0;
};

struct NativeIcon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

struct ItemClick {
  std::string id;
};
struct IconEvent {
  TrayIconEvent event;
};
struct TaskbarCreated {};
using Request = std::variant<ItemClick, IconEvent, TaskbarCreated>;

// The simulated notification area: native menus and icons by handle, the tray icons in the
// order they were added, and the user's clicks waiting for dispatch.
struct Tray {
  std::mutex lock;
  uintptr_t next_handle = 1;
  std::map<uintptr_t, std::vector<NativeEntry>> menus;
  std::map<uintptr_t, NativeIcon> icons;
  std::vector<TrayIconState*> tray_icons;
  std::deque<Request> requests;
  sim::SimPoint cursor;
  sim::TrayFaults faults;
  std::optional<std::string> published_menu;  // what tray-menu.txt holds now
};

Tray& tray_state() {
  // Never destroyed: the program's detached threads may still use it while the process ends.
  static Tray& tray = *new Tray;
  return tray;
}

// The files through which other processes of the run see and click the simulated tray (see
// sim_tray.h).
std::string outside_menu_file() { return sim::state_dir() + "/tray-menu.txt"; }
std::string outside_clicks_file() { return sim::state_dir() + "/tray-clicks.txt"; }

// Takes the ids written to tray-clicks.txt since the last look: the file is moved away first,
// so that a writer's next file is never half read.
std::vector<std::string> take_outside_clicks() {
  const std::string taken = outside_clicks_file() + ".taken-" + std::to_string(getpid());
  if (std::rename(outside_clicks_file().c_str(), taken.c_str()) != 0) return {};
  std::vector<std::string> ids;
  std::ifstream in(taken);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) ids.push_back(line);
  }
  std::remove(taken.c_str());
  return ids;
}

std::string_view kind_word(sim::SimMenuEntry::Kind kind) {
  switch (kind) {
    case sim::SimMenuEntry::Kind::Plain: return "item";
    case sim::SimMenuEntry::Kind::Check: return "check";
    case sim::SimMenuEntry::Kind::Separator: return "separator";
  }
  return "item";
}

}  // namespace

struct TrayIconState {
  Menu menu;
  Icon icon;
  std::string tooltip;
  bool shown = false;
  std::vector<sim::SimPoint> menu_openings;
};

void TrayIconStateDeleter::operator()(TrayIconState* state) const {
  auto& tray = tray_state();
  {
    std::lock_guard lock(tray.lock);
    std::erase(tray.tray_icons, state);
  }
  delete state;
}

void NativeMenuTraits::close(value_type menu) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  tray.menus.erase(menu);
}

void IconTraits::close(value_type icon) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  tray.icons.erase(icon);
}

Result<NativeMenu> native_create_menu() {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  const uintptr_t handle = tray.next_handle++;
  tray.menus[handle];
  return NativeMenu(handle);
}

Result<void> native_append_item(uintptr_t menu, const MenuItemState& item) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  const auto found = tray.menus.find(menu);
  if (found == tray.menus.end()) return fail(ErrorKind::Other, "no such menu");
  if (tray.faults.append && !found->second.empty()) {
    return fail(ErrorKind::Other, "AppendMenuW failed (simulated)");
  }
  sim::SimMenuEntry entry;
  switch (item.kind) {
    case MenuItemState::Kind::Plain: entry.kind = sim::SimMenuEntry::Kind::Plain; break;
    case MenuItemState::Kind::Check: entry.kind = sim::SimMenuEntry::Kind::Check; break;
    case MenuItemState::Kind::Separator: entry.kind = sim::SimMenuEntry::Kind::Separator; break;
  }
  entry.id = item.id;
  entry.text = item.text;
  entry.enabled = item.enabled;
  entry.checked = item.checked;
  found->second.push_back(NativeEntry{entry, item.command});
  return {};
}

void native_remove_last_items(uintptr_t menu, size_t count) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  auto& entries = tray.menus[menu];
  entries.resize(entries.size() - std::min(count, entries.size()));
}

void native_check_item(uintptr_t menu, uint16_t command, bool checked) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  for (auto& native : tray.menus[menu]) {
    if (native.command == command) native.entry.checked = checked;
  }
}

Result<Icon> make_icon_from_rgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || rgba.size() != size_t{width} * height * 4) {
    return fail(ErrorKind::InvalidData, "the pixels do not fill the icon's width and height");
  }
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  if (tray.faults.icon) return fail(ErrorKind::Other, "CreateIconIndirect failed (simulated)");
  const uintptr_t handle = tray.next_handle++;
  tray.icons[handle] = NativeIcon{width, height, std::vector<uint8_t>(rgba.begin(), rgba.end())};
  return Icon(handle);
}

Result<TrayIcon> build_tray_icon(Menu menu, std::string_view tooltip, Icon icon) {
  const auto native = tray::native_menu_of(*menu.state);
  if (!native) return fail(native.error());
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  if (tray.faults.build) {
    return fail(ErrorKind::Other, "Shell_NotifyIconW(NIM_ADD) failed (simulated)");
  }
  TrayIcon result{std::unique_ptr<TrayIconState, TrayIconStateDeleter>(
      new TrayIconState{std::move(menu), std::move(icon), std::string(tooltip), true, {}})};
  tray.tray_icons.push_back(result.state.get());
  return result;
}

namespace {

// Hands the queued clicks and events to the handlers, as the thread's message loop would.
void deliver_queued_tray_events() {
  auto& tray = tray_state();
  while (true) {
    Request request;
    {
      std::lock_guard lock(tray.lock);
      if (tray.requests.empty()) return;
      request = std::move(tray.requests.front());
      tray.requests.pop_front();
    }
    if (const auto* click = std::get_if<ItemClick>(&request)) {
      const MenuState* menu = nullptr;
      uint16_t command = 0;
      {
        std::lock_guard lock(tray.lock);
        for (const auto* icon : tray.tray_icons) {
          if (!icon->shown) continue;
          for (const auto& item : icon->menu.state->items) {
            if (item->id == click->id) {
              menu = icon->menu.state.get();
              command = item->command;
            }
          }
        }
      }
      if (menu != nullptr) tray::deliver_menu_command(*menu, command);
    } else if (const auto* icon_event = std::get_if<IconEvent>(&request)) {
      TrayIconState* target = nullptr;
      {
        std::lock_guard lock(tray.lock);
        for (auto* icon : tray.tray_icons) {
          if (icon->shown) target = icon;
        }
      }
      if (target == nullptr) continue;
      if (tray::deliver_icon_event(icon_event->event)) {
        std::lock_guard lock(tray.lock);
        // The handler may have removed the icon.
        if (std::ranges::find(tray.tray_icons, target) != tray.tray_icons.end()) {
          target->menu_openings.push_back(tray.cursor);
        }
      }
    } else {
      std::lock_guard lock(tray.lock);
      for (auto* icon : tray.tray_icons) icon->shown = true;
    }
  }
}

// Rewrites tray-menu.txt when the menus shown differ from what it holds: one line per entry of
// the newest icon's menu, "<kind> <mark> <id> <text>".
void publish_outside_menu() {
  std::ostringstream text;
  for (const auto& icon : sim::tray_icons()) {
    text.str("");
    for (const auto& entry : icon.menu) {
      text << kind_word(entry.kind) << ' ' << (entry.checked ? 1 : 0) << ' '
           << (entry.id.empty() ? "-" : entry.id) << ' ' << entry.text << '\n';
    }
  }
  auto& tray = tray_state();
  {
    std::lock_guard lock(tray.lock);
    // A process that never showed an icon leaves no file.
    if (tray.published_menu.value_or("") == text.str()) {
      if (!tray.published_menu) tray.published_menu = text.str();
      return;
    }
    tray.published_menu = text.str();
  }
  const std::string temporary = outside_menu_file() + ".new-" + std::to_string(getpid());
  std::ofstream(temporary, std::ios::trunc) << text.str();
  std::rename(temporary.c_str(), outside_menu_file().c_str());
}

}  // namespace

void dispatch_tray_events() {
  auto& tray = tray_state();
  for (auto& id : take_outside_clicks()) {
    std::lock_guard lock(tray.lock);
    tray.requests.push_back(ItemClick{std::move(id)});
  }
  deliver_queued_tray_events();
  publish_outside_menu();
}

}  // namespace ovelt::platform

namespace ovelt::sim {

using platform::tray_state;

std::vector<SimTrayIcon> tray_icons() {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  std::vector<SimTrayIcon> icons;
  for (const auto* state : tray.tray_icons) {
    if (!state->shown) continue;
    SimTrayIcon icon;
    icon.tooltip = state->tooltip;
    if (const auto found = tray.icons.find(state->icon.get()); found != tray.icons.end()) {
      icon.width = found->second.width;
      icon.height = found->second.height;
      icon.rgba = found->second.rgba;
    }
    if (const auto found = tray.menus.find(state->menu.state->native.get());
        found != tray.menus.end()) {
      for (const auto& native : found->second) icon.menu.push_back(native.entry);
    }
    icon.menu_openings = state->menu_openings;
    icons.push_back(std::move(icon));
  }
  return icons;
}

void set_cursor_position(int32_t x, int32_t y) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  tray.cursor = SimPoint{x, y};
}

void click_tray_menu_item(std::string_view id) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  tray.requests.push_back(platform::ItemClick{std::string(id)});
}

void send_tray_icon_event(const platform::TrayIconEvent& event) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  tray.requests.push_back(platform::IconEvent{event});
}

void restart_taskbar() {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  for (auto* icon : tray.tray_icons) icon->shown = false;
  tray.requests.push_back(platform::TaskbarCreated{});
}

void set_tray_faults(TrayFaults faults) {
  auto& tray = tray_state();
  std::lock_guard lock(tray.lock);
  tray.faults = faults;
}

}  // namespace ovelt::sim

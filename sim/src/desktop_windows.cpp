// The simulated desktop's windows and monitors (sim_windows.h).
#include "platform/desktop_windows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "call_record.h"
#include "desktop_state.h"
#include "desktop_windows_state.h"
#include "platform/monitors.h"
#include "platform/os_error.h"
#include "platform/unicode.h"
#include "sim/sim.h"
#include "sim/sim_display.h"
#include "sim/sim_windows.h"

namespace ovelt::sim {
namespace {

using platform::MonitorHandle;
using platform::Point;
using platform::Rect;
using platform::WindowHandle;

// Window handles start above 32 bits: the first is 0x100000000, the next 0x100000010. A handle cut
// to 32 bits therefore finds no window, and show_desktop_window can tell these handles from
// smaller ones.
constexpr WindowHandle FIRST_WINDOW = WindowHandle{1} << 32;
constexpr WindowHandle WINDOW_STEP = 0x10;
// A monitor's handle is this value plus the index of its display, so it does not collide with 0,
// which means no monitor.
constexpr MonitorHandle FIRST_MONITOR = 0x10001;

constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr int32_t S_OK = 0;
// The HRESULT form of a Win32 error: 0x8007 in the upper half, the code in the lower, here 6 and
// below 0x57, which is 87.
constexpr int32_t E_HANDLE = static_cast<int32_t>(0x80070006u);
constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057u);

// All that this process knows of its windows; lock guards every field. next only grows, so the
// handle of a closed window does not come back for a new one.
struct Windows {
  std::mutex lock;
  std::vector<std::pair<WindowHandle, SimWindow>> windows;  // z-order
  WindowHandle next = FIRST_WINDOW;
  std::vector<SimWindowCall> calls;
  // Set to n, enum_windows visits at most n windows and then fails; 0 fails before the first.
  // Unset, it does not fail.
  std::optional<size_t> enum_failure_after;
  // Each get_monitor_info call uses up one entry from the front; once empty, the calls answer from
  // the monitors alone.
  std::deque<bool> monitor_info_results;
  std::map<std::string, WorkAreaInsets> insets;
};

// The windows of windows.conf (see sim_windows.h), added as add_desktop_window would.
void load_windows_file(Windows& s) {
  // When the file is missing the stream is not readable, the loop does not run and the desktop
  // starts without windows.
  std::ifstream in(state_dir() + "/windows.conf");
  for (std::string line; std::getline(in, line);) {
    auto w = detail::parse_window_line(line);
    if (!w) continue;
    s.windows.emplace_back(s.next, std::move(*w));
    s.next += WINDOW_STEP;
  }
}

// What the desktop shows, for the stand-in encoder in its own process (sim_encoder.h): the
// windows in z-order, rewritten whole after every change. Called with the lock held.
void save_picture(const Windows& s) {
  std::string text;
  for (const auto& [handle, w] : s.windows) text += detail::window_line(w) + "\n";
  const std::string path = state_dir() + "/windows.state";
  // Written aside and then renamed, so the reading process finds a whole picture and not a
  // half-written one.
  const std::string temp = path + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::error_code ignored;  // the picture is for a demo's eyes; the desktop works without it
  std::filesystem::rename(temp, path, ignored);
}

Windows& state() {
  // Never destroyed: the program's detached threads may still use it while the process ends.
  static Windows& windows = *new Windows;
  static std::once_flag loaded;
  // Other threads wait here until the first one has loaded the windows, so the loading needs no
  // lock. It uses the variable directly, because a call to state() from inside would wait for
  // itself.
  std::call_once(loaded, [] {
    load_windows_file(windows);
    save_picture(windows);
  });
  return windows;
}

// The caller must hold the lock and use the pointer only while holding it: adding or removing a
// window may move the entries.
SimWindow* find(Windows& s, WindowHandle handle) {
  for (auto& [h, w] : s.windows) {
    if (h == handle) return &w;
  }
  return nullptr;
}

// Runs f with the window under the lock; the fallback when there is no such window.
template <class R, class F>
R with_window(WindowHandle handle, R fallback, F&& f) {
  // f runs with the lock held, and the mutex is not recursive, so f must not call anything that
  // locks the state again, such as monitors(). The picture is not saved afterwards, which makes
  // this a helper for reading.
  auto& s = state();
  std::lock_guard guard(s.lock);
  SimWindow* w = find(s, handle);
  if (w == nullptr) return fallback;
  return f(*w);
}

// ---- monitors ----

struct SimMonitor {
  MonitorHandle handle = 0;
  std::string name;
  Rect rect;
  Rect work;
  bool primary = false;
};

// Builds the monitor list anew from the attached displays at each call. It takes the desktop's
// lock and the windows' lock one after the other, so it must be called without the windows' lock
// held.
std::vector<SimMonitor> monitors() {
  const SimDesktop desktop = sim::desktop();
  std::map<std::string, WorkAreaInsets> insets;
  {
    auto& s = state();
    std::lock_guard guard(s.lock);
    insets = s.insets;
  }
  std::vector<SimMonitor> out;
  for (size_t i = 0; i < desktop.displays.size(); ++i) {
    const auto& d = desktop.displays[i];
    if (!d.attached) continue;
    SimMonitor m;
    // Based on the index among all displays, attached or not: with displays 0 and 2 attached the
    // handles are 0x10001 and 0x10003. Detaching one display does not change the handles of the
    // others.
    m.handle = FIRST_MONITOR + i;
    m.name = d.name;
    m.rect =
        Rect{d.x, d.y, d.x + static_cast<int32_t>(d.width), d.y + static_cast<int32_t>(d.height)};
    const WorkAreaInsets in = insets.count(d.name) ? insets[d.name] : WorkAreaInsets{};
    // The insets shrink the monitor from each side: a 1920x1080 monitor at the origin with a
    // bottom inset of 40 has a work area that ends at 1040.
    m.work = Rect{m.rect.left + in.left, m.rect.top + in.top, m.rect.right - in.right,
                  m.rect.bottom - in.bottom};
    m.primary = d.x == 0 && d.y == 0;
    out.push_back(m);
  }
  // The display at the origin is the primary one. When none is there, the first attached display
  // takes the role, so a list that is not empty has a primary monitor.
  if (!out.empty() && std::none_of(out.begin(), out.end(), [](auto& m) { return m.primary; })) {
    out.front().primary = true;
  }
  return out;
}

const SimMonitor* primary_of(const std::vector<SimMonitor>& all) {
  for (const auto& m : all) {
    if (m.primary) return &m;
  }
  return nullptr;
}

// Right and bottom edges lie outside, so with two monitors side by side the point x = 1920 belongs
// only to the right one.
bool contains(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The distance to the nearest value inside, where high itself is outside. For 0 to 1920, the value
// 1919 gives 0, 1920 gives 1 and -5 gives 5.
int64_t gap(int64_t low, int64_t high, int64_t value) {
  if (value < low) return low - value;
  if (value >= high) return value - high + 1;
  return 0;
}

// Left squared because it is only compared: gaps of 3 and 4 give 25.
int64_t distance_squared(const Rect& r, Point p) {
  const int64_t dx = gap(r.left, r.right, p.x);
  const int64_t dy = gap(r.top, r.bottom, p.y);
  return dx * dx + dy * dy;
}

int64_t overlap(const Rect& a, const Rect& b) {
  const int64_t w = std::min<int64_t>(a.right, b.right) - std::max<int64_t>(a.left, b.left);
  const int64_t h = std::min<int64_t>(a.bottom, b.bottom) - std::max<int64_t>(a.top, b.top);
  // Both sides must be positive. Rectangles apart in both directions have two negative values,
  // whose product would look like an area.
  return w > 0 && h > 0 ? w * h : 0;
}

// Zero when the rectangles touch or overlap. A window that starts at x = 2000 beside a monitor
// that ends at 1920, level with it, is 80 away, which gives 6400.
int64_t rect_distance(const Rect& a, const Rect& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

// What the monitor queries return when no monitor matches directly. Flags other than the two below
// give 0, as does an empty list.
MonitorHandle fallback(const std::vector<SimMonitor>& all, uint32_t flags,
                       const std::function<int64_t(const SimMonitor&)>& distance) {
  if (flags == platform::WIN_MONITOR_DEFAULTTOPRIMARY) {
    const SimMonitor* primary = primary_of(all);
    return primary != nullptr ? primary->handle : 0;
  }
  if (flags == platform::WIN_MONITOR_DEFAULTTONEAREST) {
    const SimMonitor* nearest = nullptr;
    for (const auto& m : all) {
      // Strictly less, so of two monitors equally far away the earlier display wins.
      if (nearest == nullptr || distance(m) < distance(*nearest)) nearest = &m;
    }
    return nearest != nullptr ? nearest->handle : 0;
  }
  return 0;
}

// The offset of workspace coordinates: the primary monitor's work area from its corner.
Point workspace_offset() {
  // monitors() takes the windows' lock, so callers need the offset before they take that lock
  // themselves.
  const auto all = monitors();
  const SimMonitor* primary = primary_of(all);
  if (primary == nullptr) return {};
  return Point{primary->work.left - primary->rect.left, primary->work.top - primary->rect.top};
}

}  // namespace

WindowHandle add_desktop_window(SimWindow window) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  const WindowHandle handle = s.next;
  s.next += WINDOW_STEP;
  // New windows go to the end of the z-order, so enum_windows visits them last.
  s.windows.emplace_back(handle, std::move(window));
  save_picture(s);
  return handle;
}

void close_desktop_window(WindowHandle handle) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  std::erase_if(s.windows, [&](const auto& entry) { return entry.first == handle; });
  save_picture(s);
}

std::optional<SimWindow> desktop_window(WindowHandle handle) {
  return with_window(handle, std::optional<SimWindow>{},
                     [](SimWindow& w) { return std::optional<SimWindow>(w); });
}

// The change runs under the lock and must not call other functions of the simulated windows, which
// would wait for that lock without end. An unknown handle does nothing.
void change_desktop_window(WindowHandle handle, const std::function<void(SimWindow&)>& change) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  if (SimWindow* w = find(s, handle)) {
    change(*w);
    save_picture(s);
  }
}

std::vector<WindowHandle> desktop_windows() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  std::vector<WindowHandle> handles;
  for (const auto& entry : s.windows) handles.push_back(entry.first);
  return handles;
}

std::vector<SimWindowCall> window_calls() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  return s.calls;
}

void set_enum_windows_failure(std::optional<size_t> after) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.enum_failure_after = after;
}

void script_monitor_info_results(std::vector<bool> results) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  // Replaces results that are still waiting rather than adding to them.
  s.monitor_info_results.assign(results.begin(), results.end());
}

void set_work_area_insets(const std::string& display_name, WorkAreaInsets insets) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.insets[display_name] = insets;
}

MonitorHandle monitor_of_display(const std::string& display_name) {
  for (const auto& m : monitors()) {
    if (m.name == display_name) return m.handle;
  }
  return 0;
}

// Handles go on from the last one given, so a handle kept from before finds no window. The windows
// of windows.conf do not come back, as they are loaded once per process.
void clear_desktop_windows() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.windows.clear();
  s.calls.clear();
  s.enum_failure_after.reset();
  s.monitor_info_results.clear();
  s.insets.clear();
  save_picture(s);
}

namespace detail {

std::optional<WindowHandle> find_desktop_window(std::string_view title) {
  const std::u16string wanted = utf8_to_utf16(title);
  auto& s = state();
  std::lock_guard guard(s.lock);
  for (const auto& [handle, w] : s.windows) {
    // The whole title must match, in UTF-16 and with case; of several such windows the first in
    // z-order is taken.
    if (w.title == wanted) return handle;
  }
  return std::nullopt;
}

// Reads "window key=value ..." and gives nullopt for a line of any other kind, blank lines
// included. Fields are separated by whitespace, so a title with a blank must be escaped:
// title=My%20App. Unknown keys are ignored and absent ones keep the defaults of SimWindow.
std::optional<SimWindow> parse_window_line(const std::string& text) {
  std::string line = text;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream words(line);
  std::string kind;
  if (!(words >> kind) || kind != "window") return std::nullopt;
  SimWindow w;
  for (std::string field; words >> field;) {
    const size_t eq = field.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = field.substr(0, eq);
    const std::string value = unescape_field(std::string_view(field).substr(eq + 1));
    if (key == "title") {
      w.title = utf8_to_utf16(value);
    } else if (key == "class") {
      w.class_name = utf8_to_utf16(value);
    } else if (key == "rect") {
      // Reading stops at the first part that does not fit: "10,20" sets left and top and leaves
      // right and bottom at their defaults.
      std::sscanf(value.c_str(), "%d,%d,%d,%d", &w.rect.left, &w.rect.top, &w.rect.right,
                  &w.rect.bottom);
    } else if (key == "visible") {
      w.visible = value != "0";
    } else if (key == "tool" && value != "0") {
      w.ex_style |= platform::WIN_WS_EX_TOOLWINDOW;
    } else if (key == "show") {
      // Any other word counts as normal.
      w.show_cmd = value == "maximized"   ? platform::WIN_SW_SHOWMAXIMIZED
                   : value == "minimized" ? platform::WIN_SW_SHOWMINIMIZED
                                          : platform::WIN_SW_SHOWNORMAL;
    }
  }
  return w;
}

// The counterpart of parse_window_line, but only for what can be seen: a cloaked window is written
// as not visible, and the owner and scripted errors are left out.
std::string window_line(const SimWindow& w) {
  const char* show = w.show_cmd == platform::WIN_SW_SHOWMAXIMIZED   ? "maximized"
                     : w.show_cmd == platform::WIN_SW_SHOWMINIMIZED ? "minimized"
                                                                    : "normal";
  // A cloaked window is not seen on the screen, as one that is hidden.
  const bool seen = w.visible && w.cloaked == 0;
  return "window title=" + escape_field(utf16_to_utf8(w.title)) +
         " class=" + escape_field(utf16_to_utf8(w.class_name)) +
         " rect=" + std::to_string(w.rect.left) + "," + std::to_string(w.rect.top) + "," +
         std::to_string(w.rect.right) + "," + std::to_string(w.rect.bottom) +
         " visible=" + (seen ? "1" : "0") +
         " tool=" + ((w.ex_style & platform::WIN_WS_EX_TOOLWINDOW) != 0 ? "1" : "0") +
         " show=" + show;
}

bool show_desktop_window(WindowHandle window, int command) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  SimWindow* w = find(s, window);
  // True tells the caller that the handle lies in the simulated range, even if its window is
  // closed by now; nothing is recorded in that case. A smaller handle gives false.
  if (w == nullptr) return window >= FIRST_WINDOW;
  switch (command) {
    case 0: w->visible = false; break;
    case 3:
      w->visible = true;
      w->show_cmd = platform::WIN_SW_SHOWMAXIMIZED;
      break;
    case 9:
      w->visible = true;
      w->show_cmd = platform::WIN_SW_SHOWNORMAL;
      break;
    // Shows the window but keeps show_cmd, so one that was minimized stays minimized; command 9
    // above is what makes it normal.
    default: w->visible = true; break;
  }
  s.calls.push_back(SimWindowCall{SimWindowCall::Kind::ShowWindow, window, {}, command, true});
  save_picture(s);
  char line[64];
  std::snprintf(line, sizeof line, "show %llx %d", static_cast<unsigned long long>(window),
                command);
  record_call(line);
  return true;
}

}  // namespace detail
}  // namespace ovelt::sim

namespace ovelt::platform {

using sim::SimWindow;

// Walks a snapshot of the handles: a window closed by the callback is still visited, and one added
// meanwhile is not. A callback that returns false ends the walk with success, before a scripted
// failure is reached.
Result<void> enum_windows(EnumWindowsProc proc, intptr_t data) {
  std::optional<size_t> fail_after;
  {
    auto& s = sim::state();
    std::lock_guard guard(s.lock);
    fail_after = s.enum_failure_after;
  }
  // The callback runs without the lock, so it may query the windows, as on the system.
  const std::vector<WindowHandle> handles = sim::desktop_windows();
  // With a failure set after 2 and five windows, two are visited and then the call fails. With
  // only one window, that one is visited and the call fails all the same.
  const size_t visit = fail_after ? std::min(*fail_after, handles.size()) : handles.size();
  for (size_t i = 0; i < visit; ++i) {
    if (!proc(handles[i], data)) return {};
  }
  if (fail_after) return fail(win32_error(sim::ERROR_ACCESS_DENIED));
  return {};
}

bool is_window(WindowHandle window) {
  return sim::with_window(window, false, [](SimWindow&) { return true; });
}

bool is_window_visible(WindowHandle window) {
  return sim::with_window(window, false, [](SimWindow& w) { return w.visible; });
}

int32_t dwm_get_window_attribute(WindowHandle window, uint32_t attribute,
                                 std::span<std::byte> value) {
  return sim::with_window(window, sim::E_HANDLE, [&](SimWindow& w) {
    // The scripted result comes before the checks of the arguments and leaves the buffer
    // untouched.
    if (w.cloak_query_result) return *w.cloak_query_result;
    if (attribute != WIN_DWMWA_CLOAKED || value.size() != sizeof(uint32_t))
      return sim::E_INVALIDARG;
    // Copied as bytes because the caller's buffer need not be aligned for a 32-bit value.
    std::memcpy(value.data(), &w.cloaked, sizeof w.cloaked);
    return sim::S_OK;
  });
}

int32_t get_window_text_length(WindowHandle window) {
  // Counts UTF-16 units without the closing zero, so a buffer for the whole title needs one more.
  return sim::with_window(window, 0,
                          [](SimWindow& w) { return static_cast<int32_t>(w.title.size()); });
}

namespace {
// Cuts the text to leave room for the closing zero and returns the units copied without it:
// "Notepad" in a buffer of 5 gives "Note" and 4. The test for an empty buffer keeps size() - 1
// from wrapping around.
int32_t copy_units(const std::u16string& units, std::span<char16_t> buffer) {
  if (buffer.empty()) return 0;
  const size_t n = std::min(units.size(), buffer.size() - 1);
  std::copy_n(units.begin(), n, buffer.begin());
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}
}  // namespace

int32_t get_window_text(WindowHandle window, std::span<char16_t> buffer) {
  // Done before the lookup, so an unknown window leaves an empty text and not the buffer's old
  // contents.
  if (!buffer.empty()) buffer[0] = 0;
  return sim::with_window(window, 0, [&](SimWindow& w) { return copy_units(w.title, buffer); });
}

WindowHandle get_window(WindowHandle window, uint32_t command) {
  return sim::with_window(window, WindowHandle{0}, [&](SimWindow& w) {
    // The result 0 stands for a window without an owner, for another command and for an unknown
    // window alike.
    return command == WIN_GW_OWNER ? w.owner : WindowHandle{0};
  });
}

int32_t get_window_long(WindowHandle window, int32_t index) {
  return sim::with_window(window, 0, [&](SimWindow& w) {
    return index == WIN_GWL_EXSTYLE ? static_cast<int32_t>(w.ex_style) : 0;
  });
}

int32_t get_class_name(WindowHandle window, std::span<char16_t> buffer) {
  return sim::with_window(window, 0,
                          [&](SimWindow& w) { return copy_units(w.class_name, buffer); });
}

Result<void> get_window_placement(WindowHandle window, WindowPlacement& placement) {
  // Fetched first, since workspace_offset needs the lock that with_window holds.
  const Point offset = sim::workspace_offset();
  const Result<void> no_window = fail(win32_error(sim::ERROR_INVALID_WINDOW_HANDLE));
  return sim::with_window(window, no_window, [&](SimWindow& w) -> Result<void> {
    if (w.get_placement_error) return fail(win32_error(*w.get_placement_error));
    // On Windows, placements are in workspace coordinates except for tool windows, which use
    // screen coordinates. With an offset of (0, 40), a window at top 140 reports 100, while a tool
    // window reports 140.
    const bool workspace = (w.ex_style & WIN_WS_EX_TOOLWINDOW) == 0;
    const int32_t dx = workspace ? offset.x : 0;
    const int32_t dy = workspace ? offset.y : 0;
    placement.length = WINDOWPLACEMENT_SIZE;
    placement.flags = 0;
    placement.show_cmd = w.show_cmd;
    placement.min_position = w.min_position;
    placement.max_position = w.max_position;
    placement.normal_position =
        Rect{w.rect.left - dx, w.rect.top - dy, w.rect.right - dx, w.rect.bottom - dy};
    return {};
  });
}

// The inverse of get_window_placement: it adds the offset that the other subtracts, so a placement
// read and set again leaves the rectangle where it was as long as the work area stays the same.
Result<void> set_window_placement(WindowHandle window, const WindowPlacement& placement) {
  const Point offset = sim::workspace_offset();
  auto& s = sim::state();
  std::lock_guard guard(s.lock);
  sim::SimWindowCall call{sim::SimWindowCall::Kind::SetWindowPlacement, window, placement, 0,
                          false};
  // Starts as the error for an unknown window. Each branch below puts its own error in its place,
  // and only a placement that was applied clears it.
  std::optional<uint32_t> failure = sim::ERROR_INVALID_WINDOW_HANDLE;
  if (SimWindow* w = sim::find(s, window)) {
    if (w->set_placement_error) {
      failure = *w->set_placement_error;
    } else if (placement.length != WINDOWPLACEMENT_SIZE) {
      failure = sim::ERROR_INVALID_PARAMETER;
    } else {
      const bool workspace = (w->ex_style & WIN_WS_EX_TOOLWINDOW) == 0;
      const int32_t dx = workspace ? offset.x : 0;
      const int32_t dy = workspace ? offset.y : 0;
      const Rect& r = placement.normal_position;
      w->rect = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
      w->min_position = placement.min_position;
      w->max_position = placement.max_position;
      w->show_cmd = placement.show_cmd == WIN_SW_SHOWMAXIMIZED   ? WIN_SW_SHOWMAXIMIZED
                    : placement.show_cmd == WIN_SW_SHOWMINIMIZED ? WIN_SW_SHOWMINIMIZED
                                                                 : WIN_SW_SHOWNORMAL;
      if (placement.show_cmd != 0) w->visible = true;
      failure.reset();
    }
  }
  call.ok = !failure;
  // Failed calls are journaled too, with ok left false, so a test can see the attempt. The line
  // for calls.txt likewise starts with 0 or 1 for the outcome.
  s.calls.push_back(call);
  sim::save_picture(s);
  const Rect& r = placement.normal_position;
  char line[128];
  std::snprintf(line, sizeof line, "placement %d %llx %u %d,%d,%d,%d", failure ? 0 : 1,
                static_cast<unsigned long long>(window), placement.show_cmd, r.left, r.top, r.right,
                r.bottom);
  sim::detail::record_call(line);
  if (failure) return fail(win32_error(*failure));
  return {};
}

MonitorHandle monitor_from_point(Point point, uint32_t flags) {
  const auto all = sim::monitors();
  for (const auto& m : all) {
    if (sim::contains(m.rect, point)) return m.handle;
  }
  return sim::fallback(
      all, flags, [&](const sim::SimMonitor& m) { return sim::distance_squared(m.rect, point); });
}

// Picks the monitor that shows the largest part of the window; with equal parts the earlier
// display wins. An unknown window gives 0 whatever the flags say.
MonitorHandle monitor_from_window(WindowHandle window, uint32_t flags) {
  // The rectangle is copied out so the lock is free again before monitors() takes it.
  const auto rect = sim::with_window(window, std::optional<Rect>{},
                                     [](SimWindow& w) { return std::optional<Rect>(w.rect); });
  if (!rect) return 0;
  const auto all = sim::monitors();
  const sim::SimMonitor* best = nullptr;
  int64_t best_area = 0;
  for (const auto& m : all) {
    const int64_t area = sim::overlap(m.rect, *rect);
    if (area > best_area) {
      best = &m;
      best_area = area;
    }
  }
  // No overlap at all: the flags decide, with the distance measured between the rectangles.
  if (best != nullptr) return best->handle;
  return sim::fallback(all, flags,
                       [&](const sim::SimMonitor& m) { return sim::rect_distance(m.rect, *rect); });
}

bool get_monitor_info(MonitorHandle monitor, MonitorInfo& info) {
  {
    auto& s = sim::state();
    std::lock_guard guard(s.lock);
    if (!s.monitor_info_results.empty()) {
      const bool result = s.monitor_info_results.front();
      s.monitor_info_results.pop_front();
      // A scripted true is no success by itself: the call goes on to the checks below and can
      // still fail.
      if (!result) return false;
    }
  }
  // The caller must set info.size before the call; with another size nothing is written.
  if (info.size != MONITORINFO_SIZE && info.size != 104) return false;
  for (const auto& m : sim::monitors()) {
    // Handles are matched against the monitors of this moment, so the handle of a display detached
    // since then gives false.
    if (m.handle != monitor) continue;
    info.monitor = m.rect;
    info.work = m.work;
    info.flags = m.primary ? WIN_MONITORINFOF_PRIMARY : 0;
    return true;
  }
  return false;
}

}  // namespace ovelt::platform

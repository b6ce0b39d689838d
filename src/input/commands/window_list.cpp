#include "commands/window_list.h"

#include <array>
#include <cstddef>

#include "display/display_query.h"
#include "platform/desktop_windows.h"
#include "platform/unicode.h"

namespace ovelt::input {
namespace {

constexpr size_t CLASS_NAME_UNITS = 64;
constexpr size_t TITLE_UNITS = 256;

bool is_shell_window_class(const std::string& name) {
  return name == "Shell_TrayWnd" || name == "Shell_SecondaryTrayWnd" || name == "Progman" ||
         name == "WorkerW";
}

void append_be64(std::vector<uint8_t>& out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

bool collect(platform::WindowHandle window, intptr_t data) {
  return collect_listed_window(window,
                               *reinterpret_cast<std::vector<platform::WindowHandle>*>(data));
}

}  // namespace

std::string class_name_of(platform::WindowHandle window) {
  std::array<char16_t, CLASS_NAME_UNITS> buffer{};
  const int32_t length = platform::get_class_name(window, buffer);
  const size_t units =
      length > 0 ? std::min<size_t>(static_cast<size_t>(length), buffer.size()) : 0;
  return utf16_to_utf8(std::u16string_view(buffer.data(), units));
}

platform::MonitorHandle tablet_monitor(const std::string& device_name) {
  const screen::DisplayRect rect = screen::display_rect(device_name);
  // The sums in 64 bits, so that no rectangle overflows; the halves fit 32 bits.
  const auto middle = [](int32_t low, int32_t high) {
    return static_cast<int32_t>((int64_t{low} + int64_t{high}) / 2);
  };
  return platform::monitor_from_point(
      platform::Point{middle(rect.left, rect.right), middle(rect.top, rect.bottom)},
      platform::WIN_MONITOR_DEFAULTTONEAREST);
}

bool is_listable_window(platform::WindowHandle window) {
  uint32_t cloaked = 0;
  (void)platform::dwm_get_window_attribute(window, platform::WIN_DWMWA_CLOAKED,
                                           std::as_writable_bytes(std::span(&cloaked, 1)));
  if (!platform::is_window_visible(window)) return false;
  if (cloaked != 0) return false;
  if (platform::get_window_text_length(window) <= 0) return false;
  if (platform::get_window(window, platform::WIN_GW_OWNER) != 0) return false;
  const auto ex_style =
      static_cast<uint32_t>(platform::get_window_long(window, platform::WIN_GWL_EXSTYLE));
  if (ex_style & platform::WIN_WS_EX_TOOLWINDOW) return false;
  return !is_shell_window_class(class_name_of(window));
}

bool collect_listed_window(platform::WindowHandle window,
                           std::vector<platform::WindowHandle>& gathered) {
  if (gathered.size() < MAX_LISTED_WINDOWS && is_listable_window(window)) {
    gathered.push_back(window);
  }
  return true;
}

std::string utf8_cut(std::u16string_view units, size_t max_bytes) {
  std::string text = utf16_to_utf8(units);
  while (text.size() > max_bytes) {
    // Drop the last character: its continuation bytes, then its first byte.
    while (!text.empty() && (static_cast<uint8_t>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
  }
  return text;
}

std::vector<uint8_t> build_window_list(const std::string& device_name) {
  std::vector<platform::WindowHandle> gathered;
  // A failed enumeration still lists the windows it reached before failing.
  (void)platform::enum_windows(collect, reinterpret_cast<intptr_t>(&gathered));
  const platform::MonitorHandle tablet = tablet_monitor(device_name);

  std::vector<uint8_t> message;
  message.reserve(2 + gathered.size() * (10 + MAX_TITLE_BYTES));
  message.push_back(WINDOW_LIST_MESSAGE);
  message.push_back(static_cast<uint8_t>(gathered.size()));
  for (const platform::WindowHandle window : gathered) {
    std::array<char16_t, TITLE_UNITS> buffer{};
    const int32_t length = platform::get_window_text(window, buffer);
    const size_t units =
        length > 0 ? std::min<size_t>(static_cast<size_t>(length), buffer.size()) : 0;
    const std::string title = utf8_cut(std::u16string_view(buffer.data(), units), MAX_TITLE_BYTES);
    append_be64(message, static_cast<uint64_t>(window));
    const bool on_tablet =
        platform::monitor_from_window(window, platform::WIN_MONITOR_DEFAULTTONEAREST) == tablet;
    message.push_back(on_tablet ? 1 : 0);
    message.push_back(static_cast<uint8_t>(title.size()));
    message.insert(message.end(), title.begin(), title.end());
  }
  return message;
}

}  // namespace ovelt::input

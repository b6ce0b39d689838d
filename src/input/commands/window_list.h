// The desktop's windows for the tablet: the window filter, the tablet's monitor and the
// window list message (0xFE, count, then per window its handle, whether it is on the tablet's
// monitor and its title).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/monitors.h"
#include "platform/window.h"

namespace ovelt::input {

inline constexpr uint8_t WINDOW_LIST_MESSAGE = 0xFE;
inline constexpr size_t MAX_LISTED_WINDOWS = 20;
inline constexpr size_t MAX_TITLE_BYTES = 200;

// The monitor nearest to the middle of the virtual screen (the one at the desktop origin when
// the screen's mode cannot be read).
platform::MonitorHandle tablet_monitor(const std::string& device_name);

// A visible, uncloaked, titled window without an owner that is no tool window and none of the
// shell's own (taskbars, desktop).
bool is_listable_window(platform::WindowHandle window);

// EnumWindows' callback: gathers the first 20 listable windows; always goes on.
bool collect_listed_window(platform::WindowHandle window,
                           std::vector<platform::WindowHandle>& gathered);

// The window's class name (at most 64 units; empty when it cannot be read).
std::string class_name_of(platform::WindowHandle window);

// UTF-16 units as UTF-8 (unpaired surrogates as U+FFFD), whole characters cut off the end
// until at most max_bytes remain.
std::string utf8_cut(std::u16string_view units, size_t max_bytes);

// The window list message of the first 20 listable windows in enumeration order.
std::vector<uint8_t> build_window_list(const std::string& device_name);

}  // namespace ovelt::input

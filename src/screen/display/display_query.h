// Small queries of the display devices that the virtual screen and the tablet input share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/dxgi.h"
#include "platform/geometry.h"

namespace ovelt::screen {

// What the virtual display driver's monitor has in its device id.
inline constexpr std::string_view VIRTUAL_MONITOR_ID_MARK = "MTT1337";

// A display name as the wide calls take it: UTF-16 with a terminating NUL.
std::u16string wide_name(std::string_view name);

// EnumDisplayDevicesW(name or NULL, index, record, 0); nothing when the call fails.
std::optional<platform::DisplayDeviceRecord> display_device(const std::optional<std::string>& name,
                                                            uint32_t index);

// Whether the first monitor of the named display device is the virtual display driver's.
bool has_virtual_monitor(const std::string& name);

// The current mode of a display; all zero when the query fails.
platform::DisplayMode current_mode(const std::string& name);

struct DisplaySize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
};

// Left, top, right and bottom in desktop coordinates.
using DisplayRect = platform::Rect;

// Width and height of the display's current mode.
DisplaySize display_size(const std::string& name);

// Left, top, right, bottom of the display's current mode (the sums wrap in 32 bits).
DisplayRect display_rect(const std::string& name);

// Walks the DXGI outputs of a new factory, adapter by adapter (EnumAdapters1 and EnumOutputs
// until each fails), calling visit(adapter_index, output_index, adapter, output_desc) until it
// returns true. A failing GetDesc ends the whole walk. Returns whether a visit returned true;
// every DXGI object is released when it returns.
template <class Visit>
bool walk_dxgi_outputs(Visit&& visit) {
  const auto factory = platform::create_dxgi_factory1();
  if (!factory) return false;
  for (uint32_t i = 0;; ++i) {
    const auto adapter = factory->enum_adapters1(i);
    if (!adapter) return false;
    for (uint32_t j = 0;; ++j) {
      const auto output = adapter->enum_outputs(j);
      if (!output) break;
      const auto desc = output->get_desc();
      if (!desc) return false;
      if (visit(i, j, *adapter, *desc)) return true;
    }
  }
}

// a + b in 32-bit two's complement, wrapping instead of overflowing.
constexpr int32_t wrapping_add(int32_t a, uint32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
}
constexpr int32_t wrapping_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace ovelt::screen

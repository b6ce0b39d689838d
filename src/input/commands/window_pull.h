// Moving a listed window onto the tablet's screen, or back to the primary screen when it is
// there already, keeping its relative place in the work area.
#pragma once

#include <cstdint>
#include <string>

#include "log/tablet_log.h"
#include "platform/geometry.h"
#include "platform/window.h"

namespace ovelt::input {

inline constexpr uint8_t WINDOW_PULL_MESSAGE = 0xFC;

// One axis of the placement: the window's normal span [low, high) (workspace coordinates),
// the source and destination work areas' spans (screen coordinates) and the workspace offset
// of that axis. The window keeps its offset in the source's free space as the same fraction of
// the destination's free space, and is no larger than the destination.
struct Span {
  int32_t low = 0;
  int32_t high = 0;
  friend bool operator==(const Span&, const Span&) = default;
};
Span place_span(Span normal, Span source, Span destination, int32_t offset);

// The new normal rectangle (workspace coordinates) of a window with the normal rectangle N,
// moved from the work area S to the work area D, with the primary monitor's work-area offset.
platform::Rect place_window(const platform::Rect& normal, const platform::Rect& source,
                            const platform::Rect& destination, platform::Point offset);

// The rectangle as the log shows it.
std::string rect_text(const platform::Rect& rect);

// Moves the window between the tablet's monitor and the primary monitor; every outcome other
// than success is a log line, through the stream's limiter when one is given.
void pull_window(platform::WindowHandle window, const std::string& device_name,
                 base::TabletLog* log = nullptr);

// Body of a window-pull worker thread.
void run_window_pull_worker(std::string device_name, uint64_t handle,
                            base::TabletLog* log = nullptr);

}  // namespace ovelt::input

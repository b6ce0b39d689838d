#include "commands/window_pull.h"

#include <algorithm>

#include "commands/window_list.h"
#include "dispatch/system_error.h"
#include "log/log.h"
#include "platform/desktop_windows.h"
#include "platform/monitors.h"
#include "texts/texts.h"

namespace ovelt::input {
namespace {

using base::fill;
using base::log_tablet_line;

constexpr std::string_view WINDOW_GONE = "çekilecek pencere kapanmış";
constexpr std::string_view NO_MONITOR_INFO = "ekran bilgisi alınamadı";
constexpr std::string_view PULLING = "pencere {} {} -> {}";
constexpr std::string_view PLACEMENT_NOT_READ = "pencere yeri okunamadı: {}";
constexpr std::string_view NOT_MOVED = "pencere taşınamadı: {}";

// 32-bit two's complement arithmetic that wraps instead of overflowing.
int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

std::optional<platform::MonitorInfo> monitor_info(platform::MonitorHandle monitor) {
  platform::MonitorInfo info;
  info.size = platform::MONITORINFO_SIZE;
  if (!platform::get_monitor_info(monitor, info)) return std::nullopt;
  return info;
}

platform::MonitorHandle primary_monitor() {
  return platform::monitor_from_point(platform::Point{0, 0},
                                      platform::WIN_MONITOR_DEFAULTTOPRIMARY);
}

}  // namespace

Span place_span(Span normal, Span source, Span destination, int32_t offset) {
  const int32_t destination_size = sub32(destination.high, destination.low);
  const int32_t size = std::min(sub32(normal.high, normal.low), destination_size);
  int32_t range = sub32(sub32(source.high, source.low), size);
  if (range < 2) range = 1;
  const int32_t off = std::clamp(sub32(add32(normal.low, offset), source.low), 0, range);
  const int64_t shift = int64_t{off} * int64_t{sub32(destination_size, size)} / int64_t{range};
  const int32_t low = add32(sub32(destination.low, offset), static_cast<int32_t>(shift));
  return Span{low, add32(low, size)};
}

platform::Rect place_window(const platform::Rect& normal, const platform::Rect& source,
                            const platform::Rect& destination, platform::Point offset) {
  const Span x = place_span({normal.left, normal.right}, {source.left, source.right},
                            {destination.left, destination.right}, offset.x);
  const Span y = place_span({normal.top, normal.bottom}, {source.top, source.bottom},
                            {destination.top, destination.bottom}, offset.y);
  return platform::Rect{x.low, y.low, x.high, y.high};
}

std::string rect_text(const platform::Rect& rect) {
  return fill("{left: {}, top: {}, right: {}, bottom: {}}", rect.left, rect.top, rect.right,
              rect.bottom);
}

void pull_window(platform::WindowHandle window, const std::string& device_name,
                 base::TabletLog* log) {
  if (!platform::is_window(window) || !is_listable_window(window)) {
    log_tablet_line(log, WINDOW_GONE);
    return;
  }
  const platform::MonitorHandle tablet = tablet_monitor(device_name);
  const platform::MonitorHandle source_monitor =
      platform::monitor_from_window(window, platform::WIN_MONITOR_DEFAULTTONEAREST);
  const platform::MonitorHandle destination_monitor =
      source_monitor == tablet ? primary_monitor() : tablet;

  const auto source = monitor_info(source_monitor);
  const auto destination = monitor_info(destination_monitor);
  if (!source || !destination) {
    log_tablet_line(log, NO_MONITOR_INFO);
    return;
  }
  log_tablet_line(
      log, PULLING,
      fill(PULLING, class_name_of(window), rect_text(source->work), rect_text(destination->work)));

  platform::WindowPlacement placement;
  placement.length = platform::WINDOWPLACEMENT_SIZE;
  if (const auto read = platform::get_window_placement(window, placement); !read) {
    log_tablet_line(log, PLACEMENT_NOT_READ,
                    fill(PLACEMENT_NOT_READ, system_error(read.error()).text));
    return;
  }
  const uint32_t shown = placement.show_cmd;

  platform::Point offset;
  if (const auto primary = monitor_info(primary_monitor())) {
    offset = platform::Point{sub32(primary->work.left, primary->monitor.left),
                             sub32(primary->work.top, primary->monitor.top)};
  }

  placement.normal_position =
      place_window(placement.normal_position, source->work, destination->work, offset);
  placement.flags = 0;
  placement.show_cmd = platform::WIN_SW_SHOWNORMAL;
  if (const auto moved = platform::set_window_placement(window, placement); !moved) {
    log_tablet_line(log, NOT_MOVED, fill(NOT_MOVED, system_error(moved.error()).text));
    return;
  }
  if (shown == platform::WIN_SW_SHOWMAXIMIZED) {
    platform::show_window(window, platform::ShowCommand::ShowMaximized);
  }
}

void run_window_pull_worker(std::string device_name, uint64_t handle, base::TabletLog* log) {
  pull_window(static_cast<platform::WindowHandle>(handle), device_name, log);
}

}  // namespace ovelt::input

/*
 * Keeps a misbehaviour word in a control file under state_dir, and works out what one DXGI output
 * shows from the desktop and window files there. output_picture finds the display by adapter and
 * output index, then lists the shown windows from the bottom up. Nothing is cached, so a call sees
 * the files as they are at that moment.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "desktop_state.h"
#include "desktop_windows_state.h"
#include "platform/unicode.h"
#include "sim/sim.h"
#include "sim/sim_encoder.h"

namespace ovelt::sim {
namespace {
std::string control_file() { return state_dir() + "/encoder.txt"; }

// nullopt means the file could not be opened. An empty file gives an empty string, so it does not
// trigger the callers' fallbacks.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

platform::Rect rect_of(const SimDisplay& d) {
  return platform::Rect{d.x, d.y, d.x + static_cast<int32_t>(d.width),
                        d.y + static_cast<int32_t>(d.height)};
}

int64_t overlap(const platform::Rect& a, const platform::Rect& b) {
  const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Both extents are tested, since two negative ones would multiply to a positive area. Rectangles
  // that only touch give 0.
  return w > 0 && h > 0 ? w * h : 0;
}

// The monitor a maximized window fills: the attached display it overlaps most, else the first.
platform::Rect maximized_rect(const SimDesktop& desktop, const platform::Rect& normal) {
  std::optional<platform::Rect> best;
  // Starting below 0 lets the first attached display win even with no overlap, and the strict
  // comparison below keeps the earlier display on a tie.
  int64_t best_overlap = -1;
  for (const auto& d : desktop.displays) {
    if (!d.attached) continue;
    const int64_t o = overlap(rect_of(d), normal);
    if (o > best_overlap) {
      best = rect_of(d);
      best_overlap = o;
    }
  }
  // With no display attached the window keeps its normal rectangle.
  return best.value_or(normal);
}

}  // namespace

void set_encoder_misbehaviour(std::string_view word) {
  if (word.empty()) {
    std::error_code ignored;
    // Removing a file that is not there is no error here, so clearing twice is fine.
    std::filesystem::remove(control_file(), ignored);
    return;
  }
  std::ofstream(control_file(), std::ios::trunc) << word << '\n';
}

std::optional<std::string> encoder_misbehaviour() {
  std::ifstream in(control_file());
  if (!in) return std::nullopt;
  std::string word;
  std::getline(in, word);
  // An empty first line means the same as no file.
  if (word.empty()) return std::nullopt;
  return word;
}

std::optional<OutputPicture> output_picture(uint32_t adapter_index, uint32_t output_index) {
  // Read without the desktop's lock: both files are replaced whole, and a reader must not
  // change the desktop (as taking it through desktop() may, offering due driver modes).
  auto desktop_text = read_file(state_dir() + "/desktop.state");
  // The .conf file is read only when the .state file cannot be opened, and the default desktop
  // stands in when neither can.
  if (!desktop_text) desktop_text = read_file(state_dir() + "/desktop.conf");
  const SimDesktop desktop = desktop_text ? parse_desktop(*desktop_text) : default_desktop();
  const auto outputs = detail::dxgi_outputs(desktop);
  if (adapter_index >= outputs.size() || output_index >= outputs[adapter_index].size()) {
    return std::nullopt;
  }
  OutputPicture picture;
  picture.area = rect_of(desktop.displays[outputs[adapter_index][output_index]]);

  auto windows_text = read_file(state_dir() + "/windows.state");
  if (!windows_text) windows_text = read_file(state_dir() + "/windows.conf");
  std::vector<SimWindow> top_first;
  if (windows_text) {
    std::istringstream lines(*windows_text);
    for (std::string line; std::getline(lines, line);) {
      if (auto w = detail::parse_window_line(line)) top_first.push_back(std::move(*w));
    }
  }
  // Walked backwards, so that a window later in picture.windows lies above the earlier ones.
  for (auto w = top_first.rbegin(); w != top_first.rend(); ++w) {
    if (!w->visible || w->show_cmd == platform::WIN_SW_SHOWMINIMIZED) continue;
    const platform::Rect rect =
        w->show_cmd == platform::WIN_SW_SHOWMAXIMIZED ? maximized_rect(desktop, w->rect) : w->rect;
    // Rectangles stay in desktop coordinates and windows outside picture.area are listed too;
    // offsetting and clipping are left to the caller.
    picture.windows.push_back(ShownWindow{utf16_to_utf8(w->title), rect});
  }
  return picture;
}

}  // namespace ovelt::sim

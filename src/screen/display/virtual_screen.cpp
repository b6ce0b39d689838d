#include "display/virtual_screen.h"

#include <chrono>
#include <optional>

#include "display/display_query.h"
#include "display/mode_offer.h"
#include "log/log.h"
#include "platform/clock.h"
#include "platform/dxgi.h"
#include "platform/unicode.h"
#include "texts/texts.h"

namespace ovelt::screen {

using base::fill;

using base::log_line;
using base::text;
using base::TextId;

namespace {

// The pauses add up to 5 s, but an attempt that finds the right size may also spend about 3 s
// waiting for the rotation.
constexpr int OUTPUT_ATTEMPTS = 20;
constexpr auto OUTPUT_PAUSE = std::chrono::milliseconds(250);

// One walk over the DXGI adapters and outputs: the first output whose monitor is the virtual
// display driver's. Every DXGI object is released when it returns.
std::optional<VirtualScreen> find_virtual_output() {
  std::optional<VirtualScreen> screen;
  walk_dxgi_outputs([&](uint32_t adapter_index, uint32_t output_index,
                        const platform::DxgiAdapter& adapter,
                        const platform::DxgiOutputDesc& desc) {
    std::string name = utf16_until_nul(desc.device_name);
    if (!has_virtual_monitor(name)) return false;
    // The name is moved only after the monitor check above has used it.
    screen = VirtualScreen{std::move(name), adapter_index, output_index,
                           adapter.vendor_id().value_or(0)};
    return true;
  });
  return screen;
}

// One attempt: the virtual output, accepted only at exactly the attached size and once DXGI
// shows it unrotated.
std::optional<VirtualScreen> locate_attached_output(uint32_t width, uint32_t height) {
  auto screen = find_virtual_output();
  if (!screen) return std::nullopt;
  const auto size = display_size(screen->device_name);
  // Checked before the rotation, so an output still at another size is rejected without the longer
  // wait.
  if (size.width != width || size.height != height) return std::nullopt;
  if (!wait_for_rotation(screen->device_name, 0)) return std::nullopt;
  return screen;
}

}  // namespace

Result<VirtualScreen> add_virtual_screen(uint32_t width, uint32_t height) {
  auto name = find_virtual_display();
  if (!name) return fail(ErrorKind::Other, std::string(text(TextId::DriverMissing)));

  if (!display_offers_mode(*name, width, height)) {
    auto offered = offer_mode(width, height);
    if (!offered) return fail(std::move(offered.error()));
    name = std::move(*offered);
  }

  if (!attach_display(*name, width, height, 0)) {
    return fail(ErrorKind::Other, fill(text(TextId::CouldNotAddVirtualScreenAt), width, height));
  }

  // A screen attached above stays attached when it does not show up; the next
  // remove_virtual_screen detaches it.
  for (int attempt = 0; attempt < OUTPUT_ATTEMPTS; ++attempt) {
    if (auto screen = locate_attached_output(width, height)) return *screen;
    platform::sleep_for(OUTPUT_PAUSE);
  }
  return fail(ErrorKind::Other, std::string(text(TextId::VirtualScreenDidNotAppear)));
}

platform::DisplayMode display_mode_record(const DisplayModeChange& change, int32_t x) {
  platform::DisplayMode mode;
  // Windows takes a record with position, width and height marked as set and a size of zero as the
  // request to detach the display.
  if (change.attach == 0) {
    mode.fields =
        platform::WIN_DM_POSITION | platform::WIN_DM_PELSWIDTH | platform::WIN_DM_PELSHEIGHT;
    return mode;
  }
  mode.fields = platform::WIN_DM_POSITION | platform::WIN_DM_DISPLAYORIENTATION |
                platform::WIN_DM_PELSWIDTH | platform::WIN_DM_PELSHEIGHT;
  // An odd number of quarter turns swaps the sides: 1280x800 with one turn is stored as 800x1280.
  const bool odd = (change.quarter_turns & 1) != 0;
  mode.pels_width = odd ? change.height : change.width;
  mode.pels_height = odd ? change.width : change.height;
  mode.display_orientation = change.quarter_turns & 3u;
  mode.position_x = x;
  mode.position_y = 0;
  return mode;
}

bool apply_display_mode(const std::string& name, const DisplayModeChange& change) {
  // The display's own edge is left out; otherwise attaching it again for a rotation would move it
  // to the right of its old place.
  const int32_t x = change.attach == 0 ? 0 : rightmost_desktop_edge(name);
  const platform::DisplayMode mode = display_mode_record(change, x);
  const std::u16string wide = wide_name(name);
  // With NORESET the mode only goes into the registry; the next call makes Windows apply what is
  // stored. That call runs even after a refusal, so the log line can show both results.
  const int32_t stored = platform::change_display_settings_ex(
      wide.c_str(), mode, platform::WIN_CDS_UPDATEREGISTRY | platform::WIN_CDS_NORESET);
  const int32_t applied = platform::apply_display_settings();
  if (stored != platform::WIN_DISP_CHANGE_SUCCESSFUL ||
      applied != platform::WIN_DISP_CHANGE_SUCCESSFUL) {
    log_line(fill("ekran ayarı olmadı: {} {}", stored, applied));
    return false;
  }
  return true;
}

bool attach_display(const std::string& name, uint32_t width, uint32_t height,
                    QuarterTurns quarter_turns) {
  return apply_display_mode(name, DisplayModeChange{1, width, height, quarter_turns});
}

int32_t rightmost_desktop_edge(const std::string& excluded_name) {
  // Starting empty instead of at 0 lets a negative edge count when all the other screens end left
  // of the origin.
  std::optional<int32_t> rightmost;
  for (uint32_t i = 0;; ++i) {
    const auto device = display_device(std::nullopt, i);
    if (!device) break;
    if ((device->state_flags & platform::WIN_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) continue;
    const std::string name = utf16_until_nul(device->device_name);
    if (name == excluded_name) continue;
    const auto mode = current_mode(name);
    // A screen at x 1920 that is 1280 wide ends at 3200, which becomes the x of the virtual
    // screen.
    const int32_t right = wrapping_add(mode.position_x, mode.pels_width);
    if (!rightmost || right > *rightmost) rightmost = right;
  }
  return rightmost.value_or(0);
}

void remove_virtual_screen() {
  const auto name = find_virtual_display();
  if (!name) return;
  const auto size = display_size(*name);
  // A size other than zero marks the display as attached; a detached one is left alone, without a
  // needless display change.
  if (size.width != 0 || size.height != 0) {
    (void)apply_display_mode(*name, DisplayModeChange{0, 0, 0, 0});
  }
}

}  // namespace ovelt::screen

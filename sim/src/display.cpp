/*
 * Answers display enumeration and mode changes from the simulated desktop that with_desktop hands
 * to each call. A mode change runs in two steps: change_display_settings_ex checks the request and
 * parks it in the display's stored field, then apply_all moves the parked modes of all displays
 * into the live fields, which the enumeration calls read. With WIN_CDS_NORESET a caller can park
 * several displays first and switch them together through apply_display_settings. Both ways of
 * changing modes end with a journal entry that holds the result.
 */
#include "platform/display.h"

#include <algorithm>

#include "desktop_state.h"
#include "platform/unicode.h"

namespace ovelt::platform {
namespace {

constexpr int32_t DISP_CHANGE_BADMODE = -2;
constexpr int32_t DISP_CHANGE_BADPARAM = -5;
constexpr uint32_t DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4;

std::string name_of(const char16_t* units) {
  std::u16string_view view(units);
  return utf16_to_utf8(view);
}

// Cuts the text to N - 1 units and writes no terminator itself, so the target array has to be
// zeroed beforehand.
template <size_t N>
void put_units(std::array<char16_t, N>& to, std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  const size_t n = std::min(units.size(), N - 1);
  std::copy_n(units.begin(), n, to.begin());
}

// A size also matches when turned by 90 degrees: with 1920x1080 in the list, 1080x1920 is accepted
// too, so portrait modes need no entries of their own.
bool offers(const sim::SimDisplay& d, uint32_t width, uint32_t height) {
  return std::any_of(d.modes.begin(), d.modes.end(), [&](const sim::SimSize& m) {
    return (m.width == width && m.height == height) || (m.width == height && m.height == width);
  });
}

void apply_stored(sim::SimDesktop& desktop) {
  for (auto& d : desktop.displays) {
    if (!d.stored) continue;
    // Copied before the reset, because the reset destroys the value inside the optional.
    const auto stored = *d.stored;
    d.stored.reset();
    d.attached = stored.attach;
    if (!stored.attach) {
      d.x = d.y = 0;
      d.width = d.height = 0;
      d.orientation = 0;
      continue;
    }
    d.x = stored.x;
    d.y = stored.y;
    // A forced size wins over the requested one, so the live size can differ from the accepted
    // one. Position and orientation still follow the request.
    d.width = d.forced ? d.forced->width : stored.width;
    d.height = d.forced ? d.forced->height : stored.height;
    d.orientation = stored.orientation;
  }
}

int32_t apply_all(sim::SimDesktop& desktop) {
  if (desktop.apply_result != WIN_DISP_CHANGE_SUCCESSFUL) {
    // A configured failure drops the parked modes of all displays, so a later successful apply
    // does not pick them up.
    for (auto& d : desktop.displays) d.stored.reset();
    return desktop.apply_result;
  }
  apply_stored(desktop);
  return WIN_DISP_CHANGE_SUCCESSFUL;
}

}  // namespace

std::optional<DisplayDeviceRecord> enum_display_devices(const char16_t* device, uint32_t index) {
  std::optional<DisplayDeviceRecord> record;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    if (device == nullptr) {
      if (index >= desktop.displays.size()) return;
      const auto& d = desktop.displays[index];
      DisplayDeviceRecord out;
      put_units(out.device_name, d.name);
      if (d.attached) {
        out.state_flags |= WIN_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
        // Being primary follows from the position alone: an attached display at 0,0 gets the flag,
        // so moving displays can change which one is primary.
        if (d.x == 0 && d.y == 0) out.state_flags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
      }
      put_units(out.device_id, "PCI\\VEN_SIM&DEV_" + std::to_string(d.adapter));
      record = out;
      return;
    }
    const auto* d = sim::detail::find_display(desktop, name_of(device));
    // A display has at most one monitor, at index 0, and none while its monitor_id is empty.
    if (d == nullptr || d->monitor_id.empty() || index != 0) return;
    DisplayDeviceRecord out;
    put_units(out.device_name, d->name + "\\Monitor0");
    out.state_flags = d->attached ? 0x3 : 0x2;  // active and attached / attached
    put_units(out.device_id, d->monitor_id);
    record = out;
  });
  return record;
}

std::optional<DisplayMode> enum_display_settings(const char16_t* device, uint32_t mode_index) {
  std::optional<DisplayMode> mode;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    const sim::SimDisplay* d = nullptr;
    if (device == nullptr) {
      // Without a device name the first attached display in list order answers, whatever its
      // position.
      for (const auto& candidate : desktop.displays) {
        if (candidate.attached) {
          d = &candidate;
          break;
        }
      }
    } else {
      d = sim::detail::find_display(desktop, name_of(device));
    }
    if (d == nullptr) return;
    DisplayMode out;
    out.fields = WIN_DM_PELSWIDTH | WIN_DM_PELSHEIGHT | WIN_DM_POSITION | WIN_DM_DISPLAYORIENTATION;
    if (mode_index == WIN_ENUM_CURRENT_SETTINGS) {
      // A detached display has no current mode, but its mode list can still be read by index
      // below.
      if (!d->attached) return;
      out.position_x = d->x;
      out.position_y = d->y;
      out.display_orientation = d->orientation;
      out.pels_width = d->width;
      out.pels_height = d->height;
    } else {
      if (mode_index >= d->modes.size()) return;
      out.pels_width = d->modes[mode_index].width;
      out.pels_height = d->modes[mode_index].height;
    }
    mode = out;
  });
  return mode;
}

int32_t change_display_settings_ex(const char16_t* device, const DisplayMode& mode,
                                   uint32_t flags) {
  int32_t result = WIN_DISP_CHANGE_SUCCESSFUL;
  const std::string name = device == nullptr ? std::string() : name_of(device);
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    auto* d = sim::detail::find_display(desktop, name);
    if (d == nullptr) {
      result = DISP_CHANGE_BADPARAM;
      return;
    }
    if (d->refuse != 0) {
      result = d->refuse;
      return;
    }
    const bool sized = (mode.fields & WIN_DM_PELSWIDTH) && (mode.fields & WIN_DM_PELSHEIGHT);
    sim::SimStoredMode stored;
    // Both size bits set with a size of 0x0 is the request to detach. Without both bits the zeros
    // are ignored and the live size is kept.
    if (sized && mode.pels_width == 0 && mode.pels_height == 0) {
      stored.attach = false;
    } else {
      const uint32_t width = sized ? mode.pels_width : d->width;
      const uint32_t height = sized ? mode.pels_height : d->height;
      if (!offers(*d, width, height)) {
        result = DISP_CHANGE_BADMODE;
        return;
      }
      stored.attach = true;
      stored.x = (mode.fields & WIN_DM_POSITION) ? mode.position_x : d->x;
      stored.y = (mode.fields & WIN_DM_POSITION) ? mode.position_y : d->y;
      stored.width = width;
      stored.height = height;
      stored.orientation =
          (mode.fields & WIN_DM_DISPLAYORIENTATION) ? mode.display_orientation : d->orientation;
    }
    d->stored = stored;
    // This applies the parked modes of all displays, not only this one, and its result replaces
    // the success set above. With WIN_CDS_NORESET, success only means that the mode was accepted
    // and parked.
    if ((flags & WIN_CDS_NORESET) == 0) result = apply_all(desktop);
  });
  // Refused changes are journaled too, with the values the caller passed rather than those filled
  // in from the live display.
  sim::detail::journal_mode_change(
      sim::SimModeChange{name, mode.fields, mode.position_x, mode.position_y, mode.pels_width,
                         mode.pels_height, mode.display_orientation, flags, result});
  return result;
}

int32_t apply_display_settings() {
  int32_t result = WIN_DISP_CHANGE_SUCCESSFUL;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) { result = apply_all(desktop); });
  sim::detail::journal_mode_change(sim::SimModeChange{{}, 0, 0, 0, 0, 0, 0, 0, result});
  return result;
}

}  // namespace ovelt::platform

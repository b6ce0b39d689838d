// The virtual screen: attaching the virtual display at the tablet's size to the right of the
// other screens, finding it among the DXGI outputs, and detaching it.
#pragma once

#include <cstdint>
#include <string>

#include "display/rotation.h"
#include "platform/display.h"
#include "platform/error.h"

namespace ovelt::screen {

// The attached virtual screen, as the encoder and the input need it.
struct VirtualScreen {
  std::string device_name;  // the DXGI output's device name, the GDI display name
  uint32_t adapter_index = 0;
  uint32_t output_index = 0;
  uint32_t vendor_id = 0;  // 0 when the adapter's description cannot be read
  friend bool operator==(const VirtualScreen&, const VirtualScreen&) = default;
};

// attach 1: attach at width x height (in the orientation of quarter turn 0) turned by
// quarter_turns; attach 0: detach (the other fields are not used).
struct DisplayModeChange {
  uint32_t attach = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  QuarterTurns quarter_turns = 0;
};

// Makes the virtual display offer the size, attaches it and finds its DXGI output; otherwise an
// error whose text is shown inside "Could not open the virtual screen".
Result<VirtualScreen> add_virtual_screen(uint32_t width, uint32_t height);

// Stores the change for the display, then applies the stored configuration; true when both
// calls succeed. A refusal is logged with both results.
bool apply_display_mode(const std::string& name, const DisplayModeChange& change);

// apply_display_mode with attach 1 and these values.
bool attach_display(const std::string& name, uint32_t width, uint32_t height,
                    QuarterTurns quarter_turns);

// The mode record that apply_display_mode hands the system, with the x position to use.
platform::DisplayMode display_mode_record(const DisplayModeChange& change, int32_t x);

// The largest right edge of the screens on the desktop other than the named one; 0 when there
// is none.
int32_t rightmost_desktop_edge(const std::string& excluded_name);

// Detaches the virtual display when it is attached; never reports a failure.
void remove_virtual_screen();

}  // namespace ovelt::screen

// Inside the simulated desktop: the shared state and what several simulated calls derive from
// it. Not for tests (they use sim_display.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_display.h"

namespace ovelt::sim::detail {

// Runs the change on the current desktop under the desktop's lock (shared with the other
// processes of the run) and saves the desktop when it changed. Due driver modes are offered
// first.
void with_desktop(const std::function<void(SimDesktop&)>& change);

SimDisplay* find_display(SimDesktop& desktop, std::string_view name);

// Whether the display belongs to the virtual display driver.
bool is_driver_display(const SimDisplay& display);

// Display indexes of the DXGI outputs, per adapter, in output order.
std::vector<std::vector<size_t>> dxgi_outputs(const SimDesktop& desktop);

// Display indexes of the active paths, and the source of each (adapter id parts, source id).
struct SimPath {
  size_t display = 0;
  uint32_t adapter_low = 0;
  int32_t adapter_high = 0;
  uint32_t source_id = 0;
};
std::vector<SimPath> active_paths(const SimDesktop& desktop);

// The sizes of the <width>/<height> entries of a driver settings text, in file order.
std::vector<SimSize> modes_in_settings(std::string_view text);

// Gives the driver a display when it has none.
void ensure_driver_display(SimDesktop& desktop, std::vector<SimSize> modes);

// Removes the driver's displays when no device node with its driver is left.
void drop_driver_displays_without_device(SimDesktop& desktop);

// A field value of the desktop files, its percent escapes undone.
std::string unescape_field(std::string_view value);
// A field value in the desktop files' escaped form.
std::string escape_field(std::string_view value);

void journal_mode_change(const SimModeChange& change);
void journal_setup_call(std::string name);
void journal_pipe_message(std::string bytes);
void journal_inf_path(std::string path);

}  // namespace ovelt::sim::detail

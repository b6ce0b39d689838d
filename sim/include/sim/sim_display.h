// Control of the simulated displays, DXGI, display configuration, display-class device nodes
// and the outside virtual display driver, for tests and the demo. Only the Linux build has it.
//
// The desktop lives in the folder OVELT_SIM_DIR (see sim.h), so that every process of one run
// sees the same screens and device nodes:
//   desktop.state  the current desktop, rewritten by every change (by the program's calls or
//                  by the functions below);
//   desktop.conf   the desktop a run starts from while there is no desktop.state yet (written by
//                  a test or the demo); without either, one 1920x1080 screen at (0, 0) on one
//                  adapter and no virtual display driver;
//   outputs.txt    the DXGI outputs, one line "<adapter_index> <output_index> <width> <height>"
//                  each, rewritten whenever they change (a stand-in encoder reads it).
//
// Both desktop files have one item per line: a kind, then fields "key=value" separated by
// spaces. Values are percent-escaped (a space is %20, a percent sign %25, a semicolon %3B, so
// that a hardware id may hold one). Lines starting with '#' and empty lines are ignored; a
// missing field keeps its default.
//
//   desktop  factory=fail buffer_sizes=N query=N apply=N config_changes=N
//            (CreateDXGIFactory1 fails; results of GetDisplayConfigBufferSizes,
//            QueryDisplayConfig and of applying stored display changes; default 0; how many
//            more queries find the configuration changed since the sizes)
//   adapter  vendor=0x10DE desc1=fail
//            (a DXGI adapter, indexed in file order; GetDesc1 of it fails)
//   display  name=\\.\DISPLAY1 adapter=0 monitor=MONITOR\ABC0001 modes=1920x1080,1280x720
//            attached=1 x=0 y=0 width=1920 height=1080 orientation=0
//            refuse=-2 forced=1920x1200 dxgi_rotation=2 dxgi=hidden desc=fail
//            scale=-2,0,4 scale_sets=0 source_name=fail scale_get=fail scale_set=fail
//            stored=1,x,y,width,height,orientation
//            (a display device in EnumDisplayDevicesW order; monitor is the device id of its
//            first monitor (none when absent); refuse: result of storing a mode for it;
//            forced: the size it takes when attached, whatever was asked; dxgi_rotation: the
//            DXGI rotation reported instead of the one its orientation gives; dxgi=hidden: not
//            a DXGI output; desc=fail: GetDesc of its output fails; scale: minimum, current and
//            maximum scale step of its source; stored: a change waiting to be applied)
//   device   inst=1 ids=Root\MttVDD;PCI\VEN_1 driver=1
//            (a display-class device node, present or not, with its hardware ids)
//   driver   pipe=0 delay_ms=500 write_max=4 write_error=32 reload_name=\\.\DISPLAY9 reloads=0
//            pending=1920x1200 ready_at=N busy=2 pipe_waits=0
//            (the virtual display driver: whether its control pipe exists, the time from
//            "RELOAD_DRIVER" until it offers the modes of its settings file, bytes the pipe
//            takes per write, errno of a failing pipe write, the name its display takes with
//            the new modes, commands received, modes waiting to be offered and when, in
//            nanoseconds of the monotonic clock, how many more opens of its pipe fail as busy
//            (EBUSY, standing for ERROR_PIPE_BUSY), WaitNamedPipeW calls, which succeed at once
//            while the pipe exists)
//   refuse   call=SetupDiGetINFClassW code=5
//            (the SetupAPI or newdev call fails with that last error; the installer functions
//            are named SetupDiCallClassInstaller/DIF_REGISTERDEVICE and .../DIF_REMOVE)
//
// The driver's displays are those whose monitor id contains "MTT1337". Its control pipe is
// "\\.\pipe\MTTVirtualDisplayPipe", present while the driver has a display and pipe is not 0.
// After "RELOAD_DRIVER" (UTF-16LE) it reads "C:\VirtualDisplayDriver\vdd_settings.xml" (see
// sim_files.h for where drive paths live) and, delay_ms later, its display offers exactly the
// sizes of the file's <width>/<height> entries. Installing its driver on a device node with the
// hardware id "Root\MttVDD" gives it a display when it has none; removing the last such node
// removes its displays.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovelt::sim {

struct SimSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const SimSize&, const SimSize&) = default;
};

struct SimAdapter {
  uint32_t vendor_id = 0x8086;
  bool desc1_fails = false;
};

// A display change stored by ChangeDisplaySettingsExW with CDS_NORESET, not yet applied.
struct SimStoredMode {
  bool attach = false;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t orientation = 0;
};

struct SimDisplay {
  std::string name;
  uint32_t adapter = 0;
  std::string monitor_id;
  std::vector<SimSize> modes;
  bool attached = false;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t orientation = 0;
  int32_t refuse = 0;
  std::optional<SimSize> forced;
  std::optional<uint32_t> dxgi_rotation;
  bool dxgi_hidden = false;
  bool desc_fails = false;
  int32_t scale_min = 0;
  int32_t scale_current = 0;
  int32_t scale_max = 0;
  uint32_t scale_sets = 0;
  bool source_name_fails = false;
  bool scale_get_fails = false;
  bool scale_set_fails = false;
  std::optional<SimStoredMode> stored;
};

struct SimDevice {
  uint32_t inst = 0;
  std::vector<std::string> hardware_ids;
  bool driver = false;
};

struct SimDriver {
  bool pipe = true;
  int64_t delay_ms = 0;
  uint32_t write_max = 0;
  uint32_t write_error = 0;
  uint32_t busy_opens = 0;  // opens of its pipe that still fail with every instance busy
  uint32_t pipe_waits = 0;  // WaitNamedPipeW calls on its pipe
  std::string reload_name;
  uint32_t reloads = 0;
  std::vector<SimSize> pending;
  std::optional<int64_t> ready_at;
};

struct SimDesktop {
  bool factory_fails = false;
  int32_t buffer_sizes_result = 0;
  int32_t query_result = 0;
  // How many more QueryDisplayConfig calls find one path more than the last sizes gave, as
  // when a display is attached between the two calls (ERROR_INSUFFICIENT_BUFFER).
  uint32_t config_changes = 0;
  int32_t apply_result = 0;
  std::vector<SimAdapter> adapters;
  std::vector<SimDisplay> displays;
  std::vector<SimDevice> devices;
  SimDriver driver;
  std::map<std::string, uint32_t> refused_calls;
};

// The monitor id of the driver's display, and its hardware id.
inline constexpr const char* VIRTUAL_MONITOR_ID =
    "MONITOR\\MTT1337\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001";
inline constexpr const char* VIRTUAL_DRIVER_HARDWARE_ID = "Root\\MttVDD";

// One screen of 1920x1080 at (0, 0) on one adapter, without the virtual display driver.
SimDesktop default_desktop();

// Adds the virtual display driver: its device node with its driver, and its display (detached,
// offering these modes) on the given DXGI adapter. Returns the display's name.
std::string add_virtual_driver(SimDesktop& desktop, std::vector<SimSize> modes,
                               uint32_t adapter = 0);

// The desktop files' text form.
SimDesktop parse_desktop(const std::string& text);
std::string format_desktop(const SimDesktop& desktop);

// The current desktop, replacing it, and changing it in one step.
SimDesktop desktop();
void set_desktop(const SimDesktop& desktop);
void update_desktop(const std::function<void(SimDesktop&)>& change);

// The display with that name in the current desktop.
std::optional<SimDisplay> display(const std::string& name);

// What this process's program did, in order, since the last clear_journal.
struct SimModeChange {
  std::string name;  // empty for the call that applies the stored changes
  uint32_t fields = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t orientation = 0;
  uint32_t flags = 0;
  int32_t result = 0;
};
std::vector<SimModeChange> mode_changes();
std::vector<std::string> setup_calls();    // SetupAPI and newdev call names
std::vector<std::string> pipe_messages();  // bytes written per connection to the driver's pipe
// The INF paths given to UpdateDriverForPlugAndPlayDevicesW and DiUninstallDriverW, whose
// reference asks for full paths: with a relative one the first fails with
// ERROR_FILE_NOT_FOUND and the second succeeds without removing anything.
std::vector<std::string> inf_paths();
void clear_journal();

}  // namespace ovelt::sim

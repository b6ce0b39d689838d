/*
 * Simulates device setup: information sets, device nodes, and installing or removing a driver. A
 * new node lives first in the created list of its set; registering it moves it to the simulated
 * desktop, where driver updates can find it. Open sets sit in a table behind g_sets_lock, while
 * registered devices belong to the desktop and are reached through with_desktop. The two are
 * entered one after the other, never nested. The simulated setup calls begin with refusal, which
 * journals the call and lets a configured error win over the argument checks.
 */
#include "platform/driver_setup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "desktop_state.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/unicode.h"

namespace ovelt::platform {
namespace {

constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_DATA = 13;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t ERROR_INVALID_USER_BUFFER = 0x6F8;
constexpr uint32_t ERROR_DEVINST_ALREADY_EXISTS = 0xE0000207;
constexpr uint32_t ERROR_NO_SUCH_DEVINST = 0xE000020B;

// An open device information set: the device nodes it lists (by instance) and the ones made
// in it that are not registered yet.
struct OpenSet {
  Guid class_guid;
  // The position in this list is the index that setup_di_enum_device_info takes.
  std::vector<uint32_t> listed;
  std::vector<sim::SimDevice> created;
};

std::mutex g_sets_lock;
// Never destroyed (as the other state of this process): detached threads may still use it while
// the process ends.
std::map<uintptr_t, OpenSet>& g_sets = *new std::map<uintptr_t, OpenSet>;
// Guarded by g_sets_lock. It only counts up, so the handle of a destroyed set is not handed out
// again and keeps failing as invalid.
uintptr_t g_next_set = 0x1000;

Result<void> ok() { return {}; }
Result<void> failed(uint32_t code) { return fail(win32_error(code)); }

std::string name_of(const char16_t* units) {
  return units == nullptr ? std::string() : utf16_to_utf8(std::u16string_view(units));
}

// Works byte by byte and keeps the length, so an offset found in the lowered text also fits the
// original. setup_di_get_inf_class depends on that.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The refusal a test set up for the call, looked up (and the call journaled) first.
std::optional<uint32_t> refusal(const std::string& call) {
  sim::detail::journal_setup_call(call);
  std::optional<uint32_t> code;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    const auto it = desktop.refused_calls.find(call);
    if (it != desktop.refused_calls.end()) code = it->second;
  });
  return code;
}

// Splits a list of zero-terminated strings that ends with an empty one. For the units A 0 B 0 0 it
// takes A from 0 to 1 and B from 2 to 3, then finds an empty string at 4 and stops. A missing
// final terminator is tolerated: the end of the data closes the last string.
std::vector<std::string> ids_from_multi_sz(std::span<const uint8_t> bytes) {
  const std::u16string units = utf16le_units(bytes);
  std::vector<std::string> ids;
  size_t start = 0;
  while (start < units.size()) {
    size_t end = units.find(u'\0', start);
    if (end == std::u16string::npos) end = units.size();
    if (end == start) break;
    ids.push_back(utf16_to_utf8(std::u16string_view(units).substr(start, end - start)));
    start = end + 1;
  }
  return ids;
}

// The reverse of ids_from_multi_sz: A and B become the five units A 0 B 0 0, the last zero closing
// the list.
std::vector<uint8_t> multi_sz_of(const std::vector<std::string>& ids) {
  std::u16string units;
  for (const auto& id : ids) {
    units += utf8_to_utf16(id);
    units += u'\0';
  }
  units += u'\0';
  return utf16le(units);
}

uintptr_t open_set(OpenSet set) {
  std::lock_guard lock(g_sets_lock);
  const uintptr_t handle = g_next_set++;
  g_sets[handle] = std::move(set);
  return handle;
}

// Runs fn on the open set (nothing when the handle is not one).
template <class Fn>
bool with_set(const DeviceInfoSet& set, Fn&& fn) {
  std::lock_guard lock(g_sets_lock);
  const auto it = g_sets.find(set.get());
  if (it == g_sets.end()) return false;
  fn(it->second);
  return true;
}

bool readable(const char16_t* path) { return platform::read_file(name_of(path)).has_value(); }

// A full path: a drive path ("C:\..."), a UNC path or, in this build, a POSIX one.
bool is_full_path(const std::string& path) {
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.starts_with("\\\\") || path.starts_with('/');
}

}  // namespace

Result<void> setup_di_destroy_device_info_list(uintptr_t set) {
  if (auto code = refusal("SetupDiDestroyDeviceInfoList")) return failed(*code);
  std::lock_guard lock(g_sets_lock);
  if (g_sets.erase(set) == 0) return failed(ERROR_INVALID_HANDLE);
  return ok();
}

Result<void> setup_di_get_inf_class(const char16_t* inf_path, Guid& class_guid,
                                    std::array<char16_t, 64>& class_name) {
  if (auto code = refusal("SetupDiGetINFClassW")) return failed(*code);
  const auto inf = platform::read_file(name_of(inf_path));
  if (!inf) return failed(ERROR_FILE_NOT_FOUND);
  // The class of the INF's [Version] section; a display driver's unless it says otherwise.
  std::string name = "Display";
  const std::string text = utf8_lossy(*inf);
  const std::string lowered = lower(text);
  // The leading line break ties the match to the start of a line, and the equals sign keeps a
  // ClassGuid line from matching.
  if (size_t at = lowered.find("\nclass="); at != std::string::npos) {
    // The search text is 7 characters long, so start is the first character of the value. It is
    // cut from the original text to keep its case.
    const size_t start = at + 7;
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    name = text.substr(start, end - start);
  }
  const std::u16string units = utf8_to_utf16(name);
  // A name of exactly 64 units is refused as well, because the array must keep room for the
  // terminating zero; 63 is the longest that fits.
  if (units.size() >= class_name.size()) return failed(ERROR_INSUFFICIENT_BUFFER);
  class_name.fill(0);
  std::copy(units.begin(), units.end(), class_name.begin());
  class_guid = WIN_GUID_DEVCLASS_DISPLAY;
  return ok();
}

Result<DeviceInfoSet> setup_di_create_device_info_list(const Guid& class_guid) {
  if (auto code = refusal("SetupDiCreateDeviceInfoList")) {
    return fail(win32_error(*code));
  }
  return DeviceInfoSet(open_set(OpenSet{class_guid, {}, {}}));
}

Result<void> setup_di_create_device_info(const DeviceInfoSet& set, const char16_t* device_name,
                                         const Guid& class_guid, uint32_t flags,
                                         DevInfoData& data) {
  if (auto code = refusal("SetupDiCreateDeviceInfoW")) return failed(*code);
  // The caller has to set cb_size to 32 before the call, as for setup_di_enum_device_info.
  if (data.cb_size != 32) return failed(ERROR_INVALID_USER_BUFFER);
  if (name_of(device_name).empty() || (flags & WIN_DICD_GENERATE_ID) == 0) {
    return failed(ERROR_INVALID_PARAMETER);
  }
  // The new number is one above the highest among the registered devices and those pending in this
  // set. With 1 and 2 registered and 3 pending it becomes 4; with no devices it stays 1.
  uint32_t inst = 1;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    for (const auto& device : desktop.devices) inst = std::max(inst, device.inst + 1);
  });
  const bool found = with_set(set, [&](OpenSet& open) {
    for (const auto& device : open.created) inst = std::max(inst, device.inst + 1);
    // The node starts without hardware ids and without a driver. It exists only in this set until
    // it is registered, so destroying the set first discards it.
    open.created.push_back(sim::SimDevice{inst, {}, false});
  });
  if (!found) return failed(ERROR_INVALID_HANDLE);
  data.class_guid = class_guid;
  data.dev_inst = inst;
  return ok();
}

Result<void> setup_di_set_device_registry_property(const DeviceInfoSet& set, DevInfoData& data,
                                                   uint32_t property,
                                                   std::span<const uint8_t> value) {
  if (auto code = refusal("SetupDiSetDeviceRegistryPropertyW")) return failed(*code);
  if (property != WIN_SPDRP_HARDWAREID) return failed(ERROR_INVALID_PARAMETER);
  // Parsed before the set is locked; the same list then goes to either a pending or a registered
  // node.
  const auto ids = ids_from_multi_sz(value);
  bool pending = false;
  const bool found = with_set(set, [&](OpenSet& open) {
    for (auto& device : open.created) {
      if (device.inst == data.dev_inst) {
        device.hardware_ids = ids;
        pending = true;
      }
    }
  });
  if (!found) return failed(ERROR_INVALID_HANDLE);
  // Pending nodes come first, because the usual order is create, set the hardware id, register.
  // Only when the set has no such pending node is the desktop searched.
  if (pending) return ok();
  bool registered = false;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    for (auto& device : desktop.devices) {
      if (device.inst == data.dev_inst) {
        device.hardware_ids = ids;
        registered = true;
      }
    }
  });
  return registered ? ok() : failed(ERROR_NO_SUCH_DEVINST);
}

Result<void> setup_di_call_class_installer(uint32_t install_function, const DeviceInfoSet& set,
                                           DevInfoData& data) {
  if (install_function == WIN_DIF_REGISTERDEVICE) {
    if (auto code = refusal("SetupDiCallClassInstaller/DIF_REGISTERDEVICE")) return failed(*code);
    std::optional<sim::SimDevice> created;
    const bool found = with_set(set, [&](OpenSet& open) {
      for (auto it = open.created.begin(); it != open.created.end(); ++it) {
        if (it->inst == data.dev_inst) {
          // Copied before the erase, which destroys the element and invalidates the iterator; the
          // break keeps the loop from using it again.
          created = *it;
          open.created.erase(it);
          open.listed.push_back(data.dev_inst);
          break;
        }
      }
    });
    if (!found) return failed(ERROR_INVALID_HANDLE);
    // The set is known but has no such pending node. Registering the same node twice ends here,
    // since the first call took it out of created.
    if (!created) return failed(ERROR_DEVINST_ALREADY_EXISTS);
    // Done after with_set has released the table lock. From here on the device shows up in sets
    // opened later.
    sim::detail::with_desktop(
        [&](sim::SimDesktop& desktop) { desktop.devices.push_back(*created); });
    return ok();
  }
  if (install_function == WIN_DIF_REMOVE) {
    if (auto code = refusal("SetupDiCallClassInstaller/DIF_REMOVE")) return failed(*code);
    // The set only has to be open; the device is looked up on the desktop by its number and need
    // not be listed in this set.
    if (!with_set(set, [](OpenSet&) {})) return failed(ERROR_INVALID_HANDLE);
    bool removed = false;
    sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
      // The set's listed entries stay as they are, so the indexes of a running enumeration do not
      // shift. Reading the hardware id of a removed entry then fails with ERROR_NO_SUCH_DEVINST.
      removed = std::erase_if(desktop.devices, [&](const sim::SimDevice& device) {
                  return device.inst == data.dev_inst;
                }) > 0;
      // Runs after the erase, so that the displays are checked against the devices that are left.
      if (removed) sim::detail::drop_driver_displays_without_device(desktop);
    });
    return removed ? ok() : failed(ERROR_NO_SUCH_DEVINST);
  }
  return failed(ERROR_INVALID_PARAMETER);
}

Result<DeviceInfoSet> setup_di_get_class_devs(const Guid& class_guid, uint32_t) {
  if (auto code = refusal("SetupDiGetClassDevsW")) {
    return fail(win32_error(*code));
  }
  OpenSet open{class_guid, {}, {}};
  // The list is a snapshot taken now: devices registered later through another set do not appear
  // in it. Any other class gives a valid but empty set.
  if (class_guid == WIN_GUID_DEVCLASS_DISPLAY) {
    sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
      for (const auto& device : desktop.devices) open.listed.push_back(device.inst);
    });
  }
  return DeviceInfoSet(open_set(std::move(open)));
}

Result<void> setup_di_enum_device_info(const DeviceInfoSet& set, uint32_t index,
                                       DevInfoData& data) {
  if (auto code = refusal("SetupDiEnumDeviceInfo")) return failed(*code);
  if (data.cb_size != 32) return failed(ERROR_INVALID_USER_BUFFER);
  std::optional<uint32_t> inst;
  Guid guid;
  if (!with_set(set, [&](OpenSet& open) {
        guid = open.class_guid;
        if (index < open.listed.size()) inst = open.listed[index];
      })) {
    return failed(ERROR_INVALID_HANDLE);
  }
  // The normal end of an enumeration: callers count the index up from 0 until they get this code.
  // The data is written only on success.
  if (!inst) return failed(ERROR_NO_MORE_ITEMS);
  data.class_guid = guid;
  data.dev_inst = *inst;
  return ok();
}

Result<void> setup_di_get_device_registry_property(const DeviceInfoSet& set, DevInfoData& data,
                                                   uint32_t property, std::span<uint8_t> buffer) {
  if (auto code = refusal("SetupDiGetDeviceRegistryPropertyW")) return failed(*code);
  if (property != WIN_SPDRP_HARDWAREID) return failed(ERROR_INVALID_PARAMETER);
  if (!with_set(set, [](OpenSet&) {})) return failed(ERROR_INVALID_HANDLE);
  // Stays empty when no device has the number, which keeps an unknown device apart from a known
  // one that has no hardware ids; the two get different errors below.
  std::optional<std::vector<std::string>> ids;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    for (const auto& device : desktop.devices) {
      if (device.inst == data.dev_inst) ids = device.hardware_ids;
    }
  });
  if (!ids) return failed(ERROR_NO_SUCH_DEVINST);
  if (ids->empty()) return failed(ERROR_INVALID_DATA);
  const auto bytes = multi_sz_of(*ids);
  // Checked before copying, so a buffer that is too small is left untouched. In a larger one, the
  // bytes behind the list keep their old content.
  if (bytes.size() > buffer.size()) return failed(ERROR_INSUFFICIENT_BUFFER);
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return ok();
}

Result<void> update_driver_for_plug_and_play_devices(const char16_t* hardware_id,
                                                     const char16_t* inf_path, uint32_t) {
  if (auto code = refusal("UpdateDriverForPlugAndPlayDevicesW")) return failed(*code);
  // Recorded before the path is checked, so the journal also shows paths that are then turned
  // down. A call stopped by a configured refusal does not get this far.
  sim::detail::journal_inf_path(name_of(inf_path));
  // A relative path fails even if the file exists, so callers have to go through
  // get_full_path_name first.
  if (!is_full_path(name_of(inf_path))) return failed(ERROR_FILE_NOT_FOUND);
  const auto inf = platform::read_file(name_of(inf_path));
  if (!inf) return failed(ERROR_FILE_NOT_FOUND);
  const std::string wanted = lower(name_of(hardware_id));
  // The driver reads its settings when it starts, as after every reload.
  std::vector<sim::SimSize> modes = {{1920, 1080}};
  if (const auto settings = platform::read_file("C:\\VirtualDisplayDriver\\vdd_settings.xml")) {
    // The default of 1920x1080 stays when the settings file cannot be read or lists no modes, so
    // the display has at least one mode to offer.
    if (auto listed = sim::detail::modes_in_settings(*settings); !listed.empty()) modes = listed;
  }
  bool matched = false;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    for (auto& device : desktop.devices) {
      for (const auto& id : device.hardware_ids) {
        // Ids are compared without regard to case, and every registered device with a matching id
        // gets the driver, not just the first. Nodes still pending in a set are not considered.
        if (lower(id) == wanted) {
          device.driver = true;
          matched = true;
        }
      }
    }
    // Only the virtual display driver brings a display with it; for other hardware ids the update
    // just marks the devices.
    if (matched && wanted == lower(sim::VIRTUAL_DRIVER_HARDWARE_ID)) {
      sim::detail::ensure_driver_display(desktop, modes);
    }
  });
  return matched ? ok() : failed(ERROR_NO_SUCH_DEVINST);
}

Result<void> di_uninstall_driver(const char16_t* inf_path, uint32_t) {
  if (auto code = refusal("DiUninstallDriverW")) return failed(*code);
  sim::detail::journal_inf_path(name_of(inf_path));
  if (!is_full_path(name_of(inf_path))) return ok();  // found nothing to remove
  // A full path must name a readable file. Devices and displays stay as they are; those go away
  // through DIF_REMOVE.
  return readable(inf_path) ? ok() : failed(ERROR_FILE_NOT_FOUND);
}

Result<std::u16string> get_full_path_name(const char16_t* path) {
  std::error_code error;
  const std::string name = name_of(path);
  // A full path comes back unchanged. A null pointer was read as empty text, which is not a full
  // path, so it does not reach the string built from the pointer.
  if (is_full_path(name)) return std::u16string(path);
  // Relative names are resolved against the current directory of the process; the file itself need
  // not exist.
  const auto full = std::filesystem::absolute(name, error);
  if (error) return fail(win32_error(ERROR_FILE_NOT_FOUND));
  return utf8_to_utf16(full.string());
}

}  // namespace ovelt::platform

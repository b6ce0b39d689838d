#include "driver/driver_modes.h"

#include "log/log.h"
#include "platform/os_error.h"
#include "platform/unicode.h"
#include "texts/texts.h"

namespace ovelt::screen {

using base::fill;
using base::log_line;

namespace {

constexpr size_t HARDWARE_ID_BUFFER_BYTES = 1024;

Error error_of(const Error& call) {
  return driver_error(platform::hresult_from_setupapi(call.code.value_or(0)));
}

// Only A to Z are mapped, so the comparison does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::u16string until_nul(const std::array<char16_t, 64>& units) {
  std::u16string text;
  for (char16_t unit : units) {
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

// Creates and registers a device node with the driver's hardware id in the INF's class.
DriverResult register_device_node(const std::u16string& inf) {
  platform::Guid class_guid = platform::WIN_GUID_DEVCLASS_DISPLAY;
  std::array<char16_t, 64> class_name{};
  if (const auto call = platform::setup_di_get_inf_class(inf.c_str(), class_guid, class_name);
      !call) {
    return std::unexpected(error_of(call.error()));
  }
  auto opened = platform::setup_di_create_device_info_list(class_guid);
  if (!opened) return std::unexpected(error_of(opened.error()));

  const std::u16string device_name = until_nul(class_name);
  const std::vector<uint8_t> hardware_ids = driver_hardware_id_list();
  platform::DevInfoData data;
  Result<void> call = platform::setup_di_create_device_info(
      *opened, device_name.c_str(), class_guid, platform::WIN_DICD_GENERATE_ID, data);
  if (call) {
    call = platform::setup_di_set_device_registry_property(
        *opened, data, platform::WIN_SPDRP_HARDWAREID, hardware_ids);
  }
  if (call) {
    call = platform::setup_di_call_class_installer(platform::WIN_DIF_REGISTERDEVICE, *opened, data);
  }
  (void)opened->destroy();
  if (!call) return std::unexpected(error_of(call.error()));
  return {};
}

// The log line of install and remove, then the mode's exit code.
int logged_mode_exit_code(std::string_view mode, const std::string& inf_path,
                          const DriverResult& result) {
  log_line(fill("{} {}: {}", mode, inf_path, driver_result_text(result)));
  return result ? DRIVER_MODE_OK : DRIVER_MODE_FAILED;
}

}  // namespace

std::vector<uint8_t> driver_hardware_id_list() {
  std::u16string units = utf8_to_utf16(DRIVER_HARDWARE_ID);
  units += u'\0';
  // The first NUL ends the id, the second ends the REG_MULTI_SZ list.
  units += u'\0';
  return utf16le(units);
}

bool hardware_ids_name_driver(std::span<const uint8_t> buffer) {
  const std::string text = utf16_to_utf8(utf16le_units(buffer));
  size_t start = 0;
  // Each piece between NULs is compared as a whole. In "A", NUL, "Root\MttVDD", NUL, NUL the
  // second piece matches; the empty pieces from the zero-filled rest of the buffer never do. A
  // last piece without a NUL is checked as well.
  while (start <= text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (equals_ascii_case_insensitive(std::string_view(text).substr(start, end - start),
                                      DRIVER_HARDWARE_ID)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

Error driver_error(uint32_t hresult) {
  return Error{ErrorKind::Other, platform::hresult_text(hresult)};
}

Result<DriverDevices> find_driver_devices() {
  auto opened = platform::setup_di_get_class_devs(platform::WIN_GUID_DEVCLASS_DISPLAY, 0);
  if (!opened) return std::unexpected(error_of(opened.error()));
  DriverDevices found{std::move(*opened), {}};
  for (uint32_t index = 0;; ++index) {
    platform::DevInfoData data;
    if (!platform::setup_di_enum_device_info(found.set, index, data)) break;
    std::array<uint8_t, HARDWARE_ID_BUFFER_BYTES> buffer{};
    if (!platform::setup_di_get_device_registry_property(found.set, data,
                                                         platform::WIN_SPDRP_HARDWAREID, buffer)) {
      continue;
    }
    if (hardware_ids_name_driver(buffer)) found.devices.push_back(data);
  }
  return found;
}

bool driver_present() {
  auto found = find_driver_devices();
  if (!found) return false;
  (void)found->set.destroy();
  return !found->devices.empty();
}

DriverResult install_driver(const std::string& inf_path) {
  const std::u16string inf = utf8_to_utf16(inf_path);
  // An existing node, present or not, is not created again: only the driver update runs.
  if (!driver_present()) {
    if (auto registered = register_device_node(inf); !registered) return registered;
  }
  // The update's reference asks for the INF's full path; with a relative one it would leave
  // the node without a driver.
  const auto full_inf = platform::get_full_path_name(inf.c_str());
  if (!full_inf) return std::unexpected(error_of(full_inf.error()));
  const std::u16string hardware_id = utf8_to_utf16(DRIVER_HARDWARE_ID);
  const auto call = platform::update_driver_for_plug_and_play_devices(
      hardware_id.c_str(), full_inf->c_str(), platform::WIN_INSTALLFLAG_FORCE);
  if (!call) return std::unexpected(error_of(call.error()));
  return {};
}

DriverResult remove_driver(const std::string& inf_path) {
  auto found = find_driver_devices();
  if (!found) return std::unexpected(found.error());
  for (auto& device : found->devices) {
    (void)platform::setup_di_call_class_installer(platform::WIN_DIF_REMOVE, found->set, device);
  }
  (void)found->set.destroy();
  const std::u16string inf = utf8_to_utf16(inf_path);
  // As for the install: a relative path would leave the package behind.
  const auto full_inf = platform::get_full_path_name(inf.c_str());
  (void)platform::di_uninstall_driver(full_inf ? full_inf->c_str() : inf.c_str(), 0);
  return {};
}

std::string driver_result_text(const DriverResult& result) {
  if (result) return "tamam";
  return result.error().text;
}

int run_driver_present() { return driver_present() ? DRIVER_MODE_OK : DRIVER_ABSENT; }

int run_driver_install(const std::string& inf_path) {
  return logged_mode_exit_code(DRIVER_INSTALL_MODE, inf_path, install_driver(inf_path));
}

int run_driver_remove(const std::string& inf_path) {
  return logged_mode_exit_code(DRIVER_REMOVE_MODE, inf_path, remove_driver(inf_path));
}

}  // namespace ovelt::screen

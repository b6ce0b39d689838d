// The driver install, remove and presence modes of the command line.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/driver_setup.h"
#include "platform/error.h"

namespace ovelt::screen {

inline constexpr std::string_view DRIVER_PRESENT_MODE = "--surucu-var-mi";
inline constexpr std::string_view DRIVER_INSTALL_MODE = "--surucu-kur";
inline constexpr std::string_view DRIVER_REMOVE_MODE = "--surucu-kaldir";

// The hardware id of the device node that the virtual display driver serves.
inline constexpr std::string_view DRIVER_HARDWARE_ID = "Root\\MttVDD";

// Exit codes of the modes.
inline constexpr int DRIVER_MODE_OK = 0;
inline constexpr int DRIVER_ABSENT = 1;
inline constexpr int DRIVER_MODE_FAILED = 2;

// A failed mode's error: the HRESULT of the call that failed, with the system's message for it
// ("Access is denied. (0x80070005)"), which is what the log line shows.
Error driver_error(uint32_t hresult);
using DriverResult = Result<void>;

// The modes, each giving its exit code. Install and remove write the log line
// "<mode> <INF path>: <result>".
int run_driver_present();
int run_driver_install(const std::string& inf_path);
int run_driver_remove(const std::string& inf_path);

// The display-class device nodes (present or not) whose hardware ids name the driver.
struct DriverDevices {
  platform::DeviceInfoSet set;
  std::vector<platform::DevInfoData> devices;
};
Result<DriverDevices> find_driver_devices();

// Whether a device node of the driver exists; false when the devices cannot be listed.
bool driver_present();

// Creates the driver's device node unless one exists, then installs the driver from the INF.
DriverResult install_driver(const std::string& inf_path);

// Removes every device node of the driver and uninstalls the INF's driver; fails only when the
// devices cannot be listed.
DriverResult remove_driver(const std::string& inf_path);

// The mode result as the log shows it.
std::string driver_result_text(const DriverResult& result);

// The hardware-id list written for a new device node: the id and two NUL units, UTF-16LE.
std::vector<uint8_t> driver_hardware_id_list();

// Whether a REG_MULTI_SZ hardware-id buffer names the driver (ASCII letters in any case).
bool hardware_ids_name_driver(std::span<const uint8_t> buffer);

}  // namespace ovelt::screen

// Device installation: the SetupAPI and newdev calls that install, find and remove a device
// node and its driver. A failed call gives an error whose code is the thread's last error right
// after it, so that callers can make the HRESULT of the failure.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/error.h"
#include "platform/unique_handle.h"

namespace ovelt::platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// The Windows values of these calls carry the Windows name behind WIN_, so that they never meet
// the macros and declarations of <setupapi.h> and <devguid.h>.

// {4D36E968-E325-11CE-BFC1-08002BE10318}
inline constexpr Guid WIN_GUID_DEVCLASS_DISPLAY = {
    0x4D36E968, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// SP_DEVINFO_DATA.
struct DevInfoData {
  uint32_t cb_size = 32;
  Guid class_guid{};
  uint32_t dev_inst = 0;
  uintptr_t reserved = 0;
};

inline constexpr uint32_t WIN_DICD_GENERATE_ID = 0x1;
inline constexpr uint32_t WIN_SPDRP_HARDWAREID = 0x1;
inline constexpr uint32_t WIN_DIF_REMOVE = 0x5;
inline constexpr uint32_t WIN_DIF_REGISTERDEVICE = 0x19;
inline constexpr uint32_t WIN_INSTALLFLAG_FORCE = 0x1;

// SetupDiDestroyDeviceInfoList of a raw set handle.
Result<void> setup_di_destroy_device_info_list(uintptr_t set);

struct DeviceInfoSetTraits {
  using value_type = uintptr_t;
  static constexpr uintptr_t invalid() { return 0; }
  // The calls that open a set give INVALID_HANDLE_VALUE when they fail.
  static constexpr bool is_valid(uintptr_t set) { return set != 0 && set != ~uintptr_t{0}; }
  static void close(uintptr_t set) { (void)setup_di_destroy_device_info_list(set); }
};

// A device information set (HDEVINFO). destroy() is the explicit SetupDiDestroyDeviceInfoList
// whose result callers may look at; a set not destroyed that way is destroyed when it goes.
class DeviceInfoSet {
 public:
  DeviceInfoSet() = default;
  explicit DeviceInfoSet(uintptr_t handle) : handle_(handle) {}

  bool valid() const { return handle_.valid(); }
  uintptr_t get() const { return handle_.get(); }
  Result<void> destroy() {
    if (!valid()) return {};
    return setup_di_destroy_device_info_list(handle_.release());
  }

  static constexpr uintptr_t INVALID = ~uintptr_t{0};  // INVALID_HANDLE_VALUE

 private:
  UniqueHandle<DeviceInfoSetTraits> handle_;
};

// SetupDiGetINFClassW(inf, guid, class name, 64, NULL): fills the GUID and the class name.
Result<void> setup_di_get_inf_class(const char16_t* inf_path, Guid& class_guid,
                                    std::array<char16_t, 64>& class_name);

// SetupDiCreateDeviceInfoList(guid, NULL): a valid set, or the error.
Result<DeviceInfoSet> setup_di_create_device_info_list(const Guid& class_guid);

// SetupDiCreateDeviceInfoW(set, name, guid, NULL, NULL, flags, data).
Result<void> setup_di_create_device_info(const DeviceInfoSet& set, const char16_t* device_name,
                                         const Guid& class_guid, uint32_t flags, DevInfoData& data);

// SetupDiSetDeviceRegistryPropertyW(set, data, property, bytes, size).
Result<void> setup_di_set_device_registry_property(const DeviceInfoSet& set, DevInfoData& data,
                                                   uint32_t property,
                                                   std::span<const uint8_t> value);

// SetupDiCallClassInstaller(function, set, data).
Result<void> setup_di_call_class_installer(uint32_t install_function, const DeviceInfoSet& set,
                                           DevInfoData& data);

// SetupDiGetClassDevsW(guid, NULL enumerator, NULL, flags): a valid set, or the error.
Result<DeviceInfoSet> setup_di_get_class_devs(const Guid& class_guid, uint32_t flags);

// SetupDiEnumDeviceInfo(set, index, data).
Result<void> setup_di_enum_device_info(const DeviceInfoSet& set, uint32_t index, DevInfoData& data);

// SetupDiGetDeviceRegistryPropertyW(set, data, property, NULL type, buffer, size, NULL).
Result<void> setup_di_get_device_registry_property(const DeviceInfoSet& set, DevInfoData& data,
                                                   uint32_t property, std::span<uint8_t> buffer);

// UpdateDriverForPlugAndPlayDevicesW(NULL, hardware id, inf, flags, NULL).
Result<void> update_driver_for_plug_and_play_devices(const char16_t* hardware_id,
                                                     const char16_t* inf_path, uint32_t flags);

// DiUninstallDriverW(NULL, inf, flags, NULL). Where the system lacks the call, it fails with
// ERROR_PROC_NOT_FOUND.
Result<void> di_uninstall_driver(const char16_t* inf_path, uint32_t flags);

// GetFullPathNameW(path): the path made absolute against the current folder, as the two calls
// above ask for their INF.
Result<std::u16string> get_full_path_name(const char16_t* path);

}  // namespace ovelt::platform

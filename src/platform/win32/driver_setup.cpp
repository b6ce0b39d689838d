#include "platform/driver_setup.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <newdev.h>
// clang-format on

#include <algorithm>

#include "platform/os_error.h"

namespace ovelt::platform {
namespace {

// Holds for 64-bit builds: 4 + 16 + 4 + 8 bytes. A 32-bit build has a 4-byte Reserved field, which
// gives 28, and stops here.
static_assert(sizeof(SP_DEVINFO_DATA) == 32);

// Both character types are 16-bit units on Windows, so the text is reinterpreted without a copy,
// and a null pointer stays null.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

Result<void> outcome(BOOL ok) {
  if (ok != FALSE) return {};
  return fail(win32_error(GetLastError()));
}

GUID to_guid(const Guid& guid) {
  GUID out{};
  out.Data1 = guid.data1;
  out.Data2 = guid.data2;
  out.Data3 = guid.data3;
  std::copy(guid.data4.begin(), guid.data4.end(), std::begin(out.Data4));
  return out;
}

Guid from_guid(const GUID& guid) {
  Guid out;
  out.data1 = guid.Data1;
  out.data2 = guid.Data2;
  out.data3 = guid.Data3;
  std::copy(std::begin(guid.Data4), std::end(guid.Data4), out.data4.begin());
  return out;
}

// The size field is taken from the caller, not set here. SetupAPI rejects a structure whose cbSize
// is wrong, so cb_size must be 32 before the first call.
SP_DEVINFO_DATA to_native(const DevInfoData& data) {
  SP_DEVINFO_DATA out{};
  out.cbSize = data.cb_size;
  out.ClassGuid = to_guid(data.class_guid);
  out.DevInst = data.dev_inst;
  out.Reserved = data.reserved;
  return out;
}

void from_native(const SP_DEVINFO_DATA& native, DevInfoData& data) {
  data.cb_size = native.cbSize;
  data.class_guid = from_guid(native.ClassGuid);
  data.dev_inst = native.DevInst;
  data.reserved = native.Reserved;
}

HDEVINFO handle(const DeviceInfoSet& set) { return reinterpret_cast<HDEVINFO>(set.get()); }

Result<DeviceInfoSet> opened(HDEVINFO set) {
  if (set == INVALID_HANDLE_VALUE) return fail(win32_error(GetLastError()));
  return DeviceInfoSet(reinterpret_cast<uintptr_t>(set));
}

// DiUninstallDriverW is missing from older systems, from Wine and from mingw's import library;
// looked up at run time so that the program always loads.
using UninstallDriver = BOOL(WINAPI*)(HWND, LPCWSTR, DWORD, PBOOL);

UninstallDriver uninstall_driver_function() {
  HMODULE newdev = GetModuleHandleW(L"newdev.dll");
  // The search is limited to the system folder, so a newdev.dll beside the program is not picked
  // up. The module is not freed, since the function pointer is kept for the life of the process.
  if (newdev == nullptr)
    newdev = LoadLibraryExW(L"newdev.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (newdev == nullptr) return nullptr;
  return reinterpret_cast<UninstallDriver>(
      reinterpret_cast<void*>(GetProcAddress(newdev, "DiUninstallDriverW")));
}

}  // namespace

Result<void> setup_di_destroy_device_info_list(uintptr_t set) {
  return outcome(SetupDiDestroyDeviceInfoList(reinterpret_cast<HDEVINFO>(set)));
}

Result<void> setup_di_get_inf_class(const char16_t* inf_path, Guid& class_guid,
                                    std::array<char16_t, 64>& class_name) {
  GUID guid = to_guid(class_guid);
  WCHAR name[64];
  std::copy(class_name.begin(), class_name.end(), std::begin(name));
  const Result<void> call = outcome(SetupDiGetINFClassW(wide(inf_path), &guid, name, 64, nullptr));
  class_guid = from_guid(guid);
  std::copy(std::begin(name), std::end(name), class_name.begin());
  return call;
}

Result<DeviceInfoSet> setup_di_create_device_info_list(const Guid& class_guid) {
  const GUID guid = to_guid(class_guid);
  return opened(SetupDiCreateDeviceInfoList(&guid, nullptr));
}

Result<void> setup_di_create_device_info(const DeviceInfoSet& set, const char16_t* device_name,
                                         const Guid& class_guid, uint32_t flags,
                                         DevInfoData& data) {
  const GUID guid = to_guid(class_guid);
  SP_DEVINFO_DATA native = to_native(data);
  const Result<void> call = outcome(SetupDiCreateDeviceInfoW(handle(set), wide(device_name), &guid,
                                                             nullptr, nullptr, flags, &native));
  from_native(native, data);
  return call;
}

Result<void> setup_di_set_device_registry_property(const DeviceInfoSet& set, DevInfoData& data,
                                                   uint32_t property,
                                                   std::span<const uint8_t> value) {
  SP_DEVINFO_DATA native = to_native(data);
  const Result<void> call = outcome(SetupDiSetDeviceRegistryPropertyW(
      handle(set), &native, property, value.data(), static_cast<DWORD>(value.size())));
  from_native(native, data);
  return call;
}

Result<void> setup_di_call_class_installer(uint32_t install_function, const DeviceInfoSet& set,
                                           DevInfoData& data) {
  SP_DEVINFO_DATA native = to_native(data);
  const Result<void> call =
      outcome(SetupDiCallClassInstaller(install_function, handle(set), &native));
  from_native(native, data);
  return call;
}

Result<DeviceInfoSet> setup_di_get_class_devs(const Guid& class_guid, uint32_t flags) {
  const GUID guid = to_guid(class_guid);
  return opened(SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags));
}

Result<void> setup_di_enum_device_info(const DeviceInfoSet& set, uint32_t index,
                                       DevInfoData& data) {
  SP_DEVINFO_DATA native = to_native(data);
  const Result<void> call = outcome(SetupDiEnumDeviceInfo(handle(set), index, &native));
  from_native(native, data);
  return call;
}

Result<void> setup_di_get_device_registry_property(const DeviceInfoSet& set, DevInfoData& data,
                                                   uint32_t property, std::span<uint8_t> buffer) {
  SP_DEVINFO_DATA native = to_native(data);
  const Result<void> call = outcome(
      SetupDiGetDeviceRegistryPropertyW(handle(set), &native, property, nullptr, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr));
  from_native(native, data);
  return call;
}

Result<void> update_driver_for_plug_and_play_devices(const char16_t* hardware_id,
                                                     const char16_t* inf_path, uint32_t flags) {
  return outcome(UpdateDriverForPlugAndPlayDevicesW(nullptr, wide(hardware_id), wide(inf_path),
                                                    flags, nullptr));
}

Result<void> di_uninstall_driver(const char16_t* inf_path, uint32_t flags) {
  static const UninstallDriver uninstall = uninstall_driver_function();
  if (uninstall == nullptr) return fail(win32_error(ERROR_PROC_NOT_FOUND));
  return outcome(uninstall(nullptr, wide(inf_path), flags, nullptr));
}

Result<std::u16string> get_full_path_name(const char16_t* path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide(path), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return fail(win32_error(GetLastError()));
    if (length < full.size()) {
      full.resize(length);
      return std::u16string(full.begin(), full.end());
    }
    full.resize(length);  // the size needed, its terminating null included
  }
}

}  // namespace ovelt::platform

/*
 * Wraps the calls that read the display topology and that read or write device info packets, so
 * callers deal in plain integers and bytes. The usual order is the buffer sizes first, then a
 * query with those counts, then packets addressed with an adapter id and source id from the query.
 * Results are plain system codes, where ERROR_SUCCESS (0) means success, and nothing is kept
 * between calls except the looked-up setter.
 */
#include "platform/display_config.h"

#include <windows.h>

#include <cstring>

namespace ovelt::platform {
namespace {

// DisplayConfigSetDeviceInfo is missing from some systems (Wine among them); looked up at run
// time so that the program always loads.
using SetDeviceInfo = LONG(WINAPI*)(DISPLAYCONFIG_DEVICE_INFO_HEADER*);

SetDeviceInfo set_device_info_function() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<SetDeviceInfo>(
      reinterpret_cast<void*>(GetProcAddress(user32, "DisplayConfigSetDeviceInfo")));
}

// Packets are handed to the system from storage aligned for its header.
constexpr size_t MAX_PACKET = 256;
struct alignas(8) PacketBuffer {
  unsigned char bytes[MAX_PACKET];
};

}  // namespace

// The counts hold for this moment: a monitor plugged in before the query can make it fail with
// ERROR_INSUFFICIENT_BUFFER, and then both calls have to be repeated.
DisplayConfigBufferSizes get_display_config_buffer_sizes(uint32_t flags) {
  UINT32 paths = 0;
  UINT32 modes = 0;
  const LONG result = GetDisplayConfigBufferSizes(flags, &paths, &modes);
  return DisplayConfigBufferSizes{result, paths, modes};
}

DisplayConfigQuery query_display_config(uint32_t flags, uint32_t path_count, uint32_t mode_count) {
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
  UINT32 paths_used = path_count;
  UINT32 modes_used = mode_count;
  DisplayConfigQuery query;
  query.result =
      QueryDisplayConfig(flags, &paths_used, paths.data(), &modes_used, modes.data(), nullptr);
  if (query.result != ERROR_SUCCESS) return query;
  // The system sets paths_used to the number it filled in; later entries are still zero and must
  // not be reported as sources.
  for (UINT32 i = 0; i < paths_used && i < paths.size(); ++i) {
    const auto& source = paths[i].sourceInfo;
    query.sources.push_back(
        DisplayConfigSource{source.adapterId.LowPart, source.adapterId.HighPart, source.id});
  }
  return query;
}

// Works in place: the packet is both request and answer. Sizes from the header's 20 bytes up to
// 256 are accepted; 19 or 257 is refused before any system call.
int32_t display_config_get_device_info(std::span<uint8_t> packet) {
  if (packet.size() < sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) || packet.size() > MAX_PACKET) {
    return ERROR_INVALID_PARAMETER;
  }
  PacketBuffer buffer{};
  std::memcpy(buffer.bytes, packet.data(), packet.size());
  const LONG result =
      DisplayConfigGetDeviceInfo(reinterpret_cast<DISPLAYCONFIG_DEVICE_INFO_HEADER*>(buffer.bytes));
  // Copied back on failure too, so the caller then sees whatever the system left in the buffer.
  std::memcpy(packet.data(), buffer.bytes, packet.size());
  return result;
}

int32_t display_config_set_device_info(std::span<const uint8_t> packet) {
  if (packet.size() < sizeof(DISPLAYCONFIG_DEVICE_INFO_HEADER) || packet.size() > MAX_PACKET) {
    return ERROR_INVALID_PARAMETER;
  }
  static const SetDeviceInfo set_device_info = set_device_info_function();
  if (set_device_info == nullptr) return ERROR_NOT_SUPPORTED;
  PacketBuffer buffer{};
  std::memcpy(buffer.bytes, packet.data(), packet.size());
  return set_device_info(reinterpret_cast<DISPLAYCONFIG_DEVICE_INFO_HEADER*>(buffer.bytes));
}

}  // namespace ovelt::platform

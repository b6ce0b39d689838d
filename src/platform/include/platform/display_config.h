// The display configuration: active paths and the device-information packets of their
// sources (GetDisplayConfigBufferSizes, QueryDisplayConfig, DisplayConfigGetDeviceInfo and
// DisplayConfigSetDeviceInfo). The packets are passed as raw bytes, header first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ovelt::platform {

// QDC_ONLY_ACTIVE_PATHS, named apart from the macro of <windows.h>.
inline constexpr uint32_t WIN_QDC_ONLY_ACTIVE_PATHS = 0x2;
// ERROR_INSUFFICIENT_BUFFER: QueryDisplayConfig found more paths or modes than the sizes
// given, the configuration having changed since GetDisplayConfigBufferSizes.
inline constexpr int32_t WIN_ERROR_INSUFFICIENT_BUFFER = 122;

// GetDisplayConfigBufferSizes(flags, &paths, &modes), both counts 0 before the call.
struct DisplayConfigBufferSizes {
  int32_t result = 0;
  uint32_t path_count = 0;
  uint32_t mode_count = 0;
};
DisplayConfigBufferSizes get_display_config_buffer_sizes(uint32_t flags);

// The source of one path (sourceInfo of DISPLAYCONFIG_PATH_INFO).
struct DisplayConfigSource {
  uint32_t adapter_low = 0;
  int32_t adapter_high = 0;
  uint32_t id = 0;
};

// QueryDisplayConfig(flags, path count, zeroed paths, mode count, zeroed modes, no topology):
// its result and the sources of the paths up to the count the call returned, in order.
struct DisplayConfigQuery {
  int32_t result = 0;
  std::vector<DisplayConfigSource> sources;
};
DisplayConfigQuery query_display_config(uint32_t flags, uint32_t path_count, uint32_t mode_count);

// DisplayConfigGetDeviceInfo / DisplayConfigSetDeviceInfo on a packet whose header's size
// field equals the span's size; their result (0 on success).
int32_t display_config_get_device_info(std::span<uint8_t> packet);
int32_t display_config_set_device_info(std::span<const uint8_t> packet);

}  // namespace ovelt::platform

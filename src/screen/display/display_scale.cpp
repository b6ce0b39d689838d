#include "display/display_scale.h"

#include <algorithm>
#include <span>

#include "platform/unicode.h"

namespace ovelt::screen {
namespace {

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void put_u32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
  for (size_t k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

uint32_t get_u32(std::span<const uint8_t> bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t k = 0; k < 4; ++k) value |= static_cast<uint32_t>(bytes[offset + k]) << (8 * k);
  return value;
}

int32_t get_i32(std::span<const uint8_t> bytes, size_t offset) {
  // Steps can be negative: FE FF FF FF reads as -2.
  return static_cast<int32_t>(get_u32(bytes, offset));
}

// Starts a zeroed packet and fills its header. The size field holds N, the whole packet rather
// than the header alone.
template <size_t N>
std::array<uint8_t, N> packet(int32_t type, const platform::DisplayConfigSource& source) {
  static_assert(N >= PACKET_HEADER_BYTES);
  std::array<uint8_t, N> bytes{};
  put_u32(bytes, PACKET_TYPE_OFFSET, static_cast<uint32_t>(type));
  put_u32(bytes, PACKET_SIZE_OFFSET, static_cast<uint32_t>(N));
  put_u32(bytes, PACKET_ADAPTER_LOW_OFFSET, source.adapter_low);
  put_u32(bytes, PACKET_ADAPTER_HIGH_OFFSET, static_cast<uint32_t>(source.adapter_high));
  put_u32(bytes, PACKET_SOURCE_ID_OFFSET, source.id);
  return bytes;
}

}  // namespace

SourceNamePacket source_name_packet(const platform::DisplayConfigSource& source) {
  return packet<SOURCE_NAME_PACKET_BYTES>(SOURCE_NAME_PACKET, source);
}

GetSourceScalePacket get_source_scale_packet(const platform::DisplayConfigSource& source) {
  return packet<GET_SOURCE_SCALE_PACKET_BYTES>(GET_SOURCE_SCALE_PACKET, source);
}

SetSourceScalePacket set_source_scale_packet(const platform::DisplayConfigSource& source,
                                             int32_t step) {
  auto bytes = packet<SET_SOURCE_SCALE_PACKET_BYTES>(SET_SOURCE_SCALE_PACKET, source);
  put_u32(bytes, SCALE_STEP_OFFSET, static_cast<uint32_t>(step));
  return bytes;
}

std::string source_name(const SourceNamePacket& packet) {
  static_assert(SOURCE_NAME_OFFSET + 2 * SOURCE_NAME_UNITS == SOURCE_NAME_PACKET_BYTES);
  const std::u16string units =
      utf16le_units(std::span(packet).subspan(SOURCE_NAME_OFFSET, 2 * SOURCE_NAME_UNITS));
  return utf16_until_nul(units);
}

namespace {

// A configuration that changes between the two calls (a rotation's re-attach, a hot-plug)
// makes the query find more than the sizes gave; QueryDisplayConfig's reference then asks for
// the sizes again.
constexpr int DISPLAY_CONFIG_ATTEMPTS = 3;

std::optional<platform::DisplayConfigQuery> query_active_paths() {
  for (int attempt = 1;; ++attempt) {
    const auto sizes =
        platform::get_display_config_buffer_sizes(platform::WIN_QDC_ONLY_ACTIVE_PATHS);
    if (sizes.result != 0) return std::nullopt;
    auto query = platform::query_display_config(platform::WIN_QDC_ONLY_ACTIVE_PATHS,
                                                sizes.path_count, sizes.mode_count);
    if (query.result == 0) return query;
    if (query.result != platform::WIN_ERROR_INSUFFICIENT_BUFFER ||
        attempt == DISPLAY_CONFIG_ATTEMPTS) {
      return std::nullopt;
    }
  }
}

}  // namespace

std::optional<uint32_t> step_display_scale(const std::string& name, int32_t delta) {
  const auto query = query_active_paths();
  if (!query) return std::nullopt;

  std::optional<platform::DisplayConfigSource> taken;
  for (const auto& source : query->sources) {
    auto request = source_name_packet(source);
    if (platform::display_config_get_device_info(request) != 0) continue;
    if (source_name(request) == name) {
      taken = source;
      break;
    }
  }
  if (!taken) return std::nullopt;

  auto scale = get_source_scale_packet(*taken);
  if (platform::display_config_get_device_info(scale) != 0) return std::nullopt;
  const int32_t minimum = get_i32(scale, SCALE_MINIMUM_OFFSET);
  const int32_t current = get_i32(scale, SCALE_CURRENT_OFFSET);
  const int32_t maximum = get_i32(scale, SCALE_MAXIMUM_OFFSET);
  if (minimum > maximum) return std::nullopt;

  // In 64 bits, so that a delta at the edge of the 32-bit range cannot overflow.
  const int64_t wanted = static_cast<int64_t>(current) + delta;
  const auto step = static_cast<int32_t>(std::clamp<int64_t>(wanted, minimum, maximum));
  if (step != current) {
    const auto set = set_source_scale_packet(*taken, step);
    if (platform::display_config_set_device_info(set) != 0) return std::nullopt;
  }

  const int64_t index = static_cast<int64_t>(step) - minimum;
  if (index < static_cast<int64_t>(SCALE_STEPS.size())) {
    return SCALE_STEPS[static_cast<size_t>(index)];
  }
  return std::nullopt;
}

}  // namespace ovelt::screen

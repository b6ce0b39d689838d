// The display scale of the virtual screen, stepped through the source's scale packets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/display_config.h"

namespace ovelt::screen {

// Percentages by the step minus the range's minimum.
inline constexpr std::array<uint32_t, 12> SCALE_STEPS = {100, 125, 150, 175, 200, 225,
                                                         250, 300, 350, 400, 450, 500};

// Device-information packet types: the source's name, and getting and setting its scale step.
inline constexpr int32_t SOURCE_NAME_PACKET = 1;
inline constexpr int32_t GET_SOURCE_SCALE_PACKET = -3;
inline constexpr int32_t SET_SOURCE_SCALE_PACKET = -4;

// Byte layout of the packets, all fields little-endian. Each starts with the header: type,
// size of the whole packet, the source's adapter id (low and high part) and the source id.
inline constexpr size_t PACKET_TYPE_OFFSET = 0;
inline constexpr size_t PACKET_SIZE_OFFSET = 4;
inline constexpr size_t PACKET_ADAPTER_LOW_OFFSET = 8;
inline constexpr size_t PACKET_ADAPTER_HIGH_OFFSET = 12;
inline constexpr size_t PACKET_SOURCE_ID_OFFSET = 16;
inline constexpr size_t PACKET_HEADER_BYTES = 20;
// The source name packet: the GDI device name as 32 UTF-16 units after the header.
inline constexpr size_t SOURCE_NAME_PACKET_BYTES = 84;
inline constexpr size_t SOURCE_NAME_OFFSET = 20;
inline constexpr size_t SOURCE_NAME_UNITS = 32;
// The get scale packet: minimum, current and maximum step; the set scale packet: the new step.
inline constexpr size_t GET_SOURCE_SCALE_PACKET_BYTES = 32;
inline constexpr size_t SCALE_MINIMUM_OFFSET = 20;
inline constexpr size_t SCALE_CURRENT_OFFSET = 24;
inline constexpr size_t SCALE_MAXIMUM_OFFSET = 28;
inline constexpr size_t SET_SOURCE_SCALE_PACKET_BYTES = 24;
inline constexpr size_t SCALE_STEP_OFFSET = 20;

using SourceNamePacket = std::array<uint8_t, SOURCE_NAME_PACKET_BYTES>;
using GetSourceScalePacket = std::array<uint8_t, GET_SOURCE_SCALE_PACKET_BYTES>;
using SetSourceScalePacket = std::array<uint8_t, SET_SOURCE_SCALE_PACKET_BYTES>;

SourceNamePacket source_name_packet(const platform::DisplayConfigSource& source);
GetSourceScalePacket get_source_scale_packet(const platform::DisplayConfigSource& source);
SetSourceScalePacket set_source_scale_packet(const platform::DisplayConfigSource& source,
                                             int32_t step);

// The device name that the system wrote into a source name packet, up to its first NUL.
std::string source_name(const SourceNamePacket& packet);

// Moves the named display's scale by delta steps (clamped to its range) and returns the
// percentage of the new step; nothing when that cannot be done or has no percentage.
std::optional<uint32_t> step_display_scale(const std::string& name, int32_t delta);

}  // namespace ovelt::screen

// The display scale of the virtual screen, stepped through the source's scale packets.
#pragma once

#include <array>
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

std::array<uint8_t, 84> source_name_packet(const platform::DisplayConfigSource& source);
std::array<uint8_t, 32> get_source_scale_packet(const platform::DisplayConfigSource& source);
std::array<uint8_t, 24> set_source_scale_packet(const platform::DisplayConfigSource& source,
                                                int32_t step);

// Moves the named display's scale by delta steps (clamped to its range) and returns the
// percentage of the new step; nothing when that cannot be done or has no percentage.
std::optional<uint32_t> step_display_scale(const std::string& name, int32_t delta);

}  // namespace ovelt::screen

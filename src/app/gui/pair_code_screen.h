// The pairing-code screen: six boxes for the digits the user types, sent as soon as all six
// are there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "toolkit/column.h"

namespace ovelt::app {

inline constexpr toolkit::Vec2 CODE_AREA_SIZE{326, 58};
inline constexpr toolkit::Vec2 CODE_BOX_SIZE{46, 58};
// Left edges of the six boxes in the code area: two groups of three.
inline constexpr std::array<float, 6> CODE_BOX_LEFT{0, 54, 108, 172, 226, 280};

void draw_pair_code_screen(App& app, toolkit::Column& column, std::string_view model,
                           bool wrong_code, uint32_t attempt);

// Applies this frame's keyboard input to the typed code, in order: ASCII digits of text are
// added (the code is cut to six after each text), a Backspace press removes the last digit.
void read_code_input(const toolkit::Context& ctx, std::string& typed_code);

}  // namespace ovelt::app

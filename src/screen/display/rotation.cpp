/*
 * Turns the virtual screen to a requested orientation and checks the result through DXGI.
 * follow_requested_rotation attaches the display again with the new quarter turns, then
 * wait_for_rotation polls dxgi_rotation until the output reports them. No state is kept here: the
 * caller owns the current rotation and passes it by reference.
 */
#include "display/rotation.h"

#include <chrono>

#include "display/display_query.h"
#include "display/virtual_screen.h"
#include "log/log.h"
#include "platform/clock.h"
#include "platform/dxgi.h"
#include "platform/unicode.h"
#include "texts/texts.h"

namespace ovelt::screen {

using base::fill;

using base::log_line;

namespace {

// Sixty pauses of 50 ms give DXGI about 3 s to show the rotation.
constexpr int ROTATION_POLLS = 60;
constexpr auto ROTATION_PAUSE = std::chrono::milliseconds(50);

}  // namespace

QuarterTurns quarter_turns_from_dxgi(uint32_t rotation) {
  // The DXGI values run one ahead of the quarter turns, so 2 (90 degrees) becomes 1.
  switch (rotation) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
  }
}

std::optional<DxgiState> dxgi_rotation(const std::string& name) {
  std::optional<DxgiState> state;
  walk_dxgi_outputs(
      [&](uint32_t, uint32_t, const platform::DxgiAdapter&, const platform::DxgiOutputDesc& desc) {
        if (utf16_until_nul(desc.device_name) != name) return false;
        // The size is the extent of the desktop rectangle: left 1920 and right 3200 give a width
        // of 1280.
        state = DxgiState{quarter_turns_from_dxgi(desc.rotation),
                          wrapping_sub(desc.right, desc.left), wrapping_sub(desc.bottom, desc.top)};
        return true;
      });
  return state;
}

std::string dxgi_state_text(const std::optional<DxgiState>& state) {
  if (!state) return "yok";
  std::string out = "(";
  out += std::to_string(state->quarter_turns);
  out += ", ";
  out += std::to_string(state->width);
  out += ", ";
  out += std::to_string(state->height);
  out += ")";
  return out;
}

bool wait_for_rotation(const std::string& name, QuarterTurns expected) {
  for (int poll = 0; poll < ROTATION_POLLS; ++poll) {
    const auto state = dxgi_rotation(name);
    if (state && state->quarter_turns == expected) return true;
    platform::sleep_for(ROTATION_PAUSE);
  }
  // Read once more so that the log shows the state after the last pause.
  const auto last = dxgi_rotation(name);
  log_line(fill("DXGI {}, {} çeyrek bekleniyordu", dxgi_state_text(last),
                static_cast<unsigned>(expected)));
  return false;
}

void follow_requested_rotation(const std::string& device_name, uint32_t width, uint32_t height,
                               QuarterTurns& current, QuarterTurns requested) {
  if (requested == current) return;
  const bool applied = attach_display(device_name, width, height, requested);
  // When the attach was refused, the short circuit skips the 3 s wait.
  const bool shown = applied && wait_for_rotation(device_name, requested);
  log_line(fill("sanal ekran {} çeyrek tur döndü: {}", static_cast<unsigned>(requested),
                shown ? "tamam" : "olmadı"));
  // Taken over after a failure too, so the same request is not tried again on the next call.
  current = requested;
}

}  // namespace ovelt::screen

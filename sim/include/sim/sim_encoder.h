// What the simulated desktop's stand-in encoder is told to do wrong, for tests. It lives in
// $OVELT_SIM_DIR/encoder.txt, so that every encoder process of the run reads it at its start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovelt::sim {

// The misbehaviour word of the stand-in encoder (see tools/sim-encoder); empty: behave.
void set_encoder_misbehaviour(std::string_view word);
std::optional<std::string> encoder_misbehaviour();

}  // namespace ovelt::sim

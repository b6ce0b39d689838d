#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/sim.h"
#include "sim/sim_encoder.h"

namespace ovelt::sim {
namespace {
std::string control_file() { return state_dir() + "/encoder.txt"; }
}  // namespace

void set_encoder_misbehaviour(std::string_view word) {
  if (word.empty()) {
    std::error_code ignored;
    std::filesystem::remove(control_file(), ignored);
    return;
  }
  std::ofstream(control_file(), std::ios::trunc) << word << '\n';
}

std::optional<std::string> encoder_misbehaviour() {
  std::ifstream in(control_file());
  if (!in) return std::nullopt;
  std::string word;
  std::getline(in, word);
  if (word.empty()) return std::nullopt;
  return word;
}

}  // namespace ovelt::sim

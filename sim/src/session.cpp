#include <cstdlib>
#include <mutex>

#include "posix/hooks.h"
#include "sim/sim.h"
#include "sim/sim_files.h"

namespace ovelt::sim {
namespace {

struct ExecutableOverride {
  std::mutex lock;
  // What executable_path reports instead of the real path, when a test said so.
  std::optional<std::optional<std::string>> path;
};

ExecutableOverride& executable_override() {
  static ExecutableOverride& state = *new ExecutableOverride;
  return state;
}

}  // namespace

void set_executable_path(std::optional<std::string> path) {
  auto& state = executable_override();
  std::lock_guard lock(state.lock);
  state.path = std::move(path);
}

void reset_executable_path() {
  auto& state = executable_override();
  std::lock_guard lock(state.lock);
  state.path.reset();
}

}  // namespace ovelt::sim

namespace ovelt::platform::hooks {

std::optional<std::optional<std::string>> executable_path_override() {
  auto& state = sim::executable_override();
  std::lock_guard lock(state.lock);
  return state.path;
}

uint16_t user_ui_language() {
  const char* value = std::getenv("OVELT_SIM_UI_LANGUAGE");
  if (value == nullptr) return 0x0409;
  return static_cast<uint16_t>(std::strtoul(value, nullptr, 0));
}

std::string named_mutex_folder() { return sim::state_dir() + "/mutexes"; }

std::string named_mutex_file(std::string_view name) {
  return named_mutex_folder() + "/" + sim::hex_name(name);
}

}  // namespace ovelt::platform::hooks

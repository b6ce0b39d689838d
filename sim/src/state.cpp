#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "posix/hooks.h"
#include "sim/sim.h"

namespace ovelt::sim {
namespace {

// The folder this process made for itself, and the process: a forked child (a death test)
// ends without removing what its parent still uses.
struct OwnedFolder {
  std::string path;
  pid_t owner = 0;
};
OwnedFolder& owned_folder() {
  static OwnedFolder folder;
  return folder;
}

void remove_owned_folder() {
  const OwnedFolder& folder = owned_folder();
  if (folder.path.empty() || folder.owner != ::getpid()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder.path, ignored);
}

std::string make_state_dir() {
  if (const char* dir = std::getenv("OVELT_SIM_DIR"); dir != nullptr && *dir != '\0') {
    std::error_code ignored;  // a folder that cannot be made fails its first use instead
    std::filesystem::create_directories(dir, ignored);
    return dir;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ovelt-sim-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  setenv("OVELT_SIM_DIR", pattern.c_str(), 1);
  // The folder belongs to this process; its children see it through the variable. It goes
  // when the process ends, by returning from main or by exit_process (which skips atexit).
  owned_folder() = OwnedFolder{pattern, ::getpid()};
  std::atexit(remove_owned_folder);
  return pattern;
}

}  // namespace

const std::string& state_dir() {
  static const std::string dir = make_state_dir();
  return dir;
}

void set_ui_language(unsigned language) {
  setenv("OVELT_SIM_UI_LANGUAGE", std::to_string(language).c_str(), 1);
}

}  // namespace ovelt::sim

namespace ovelt::platform::hooks {

void process_ending() { sim::remove_owned_folder(); }

}  // namespace ovelt::platform::hooks

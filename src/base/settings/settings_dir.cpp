#include "settings/settings_dir.h"

#include "platform/files.h"
#include "platform/system.h"

namespace ovelt::base {

std::string settings_dir() {
  return platform::join_path(platform::env_var("APPDATA").value_or(std::string()), "Ovelt");
}

}  // namespace ovelt::base

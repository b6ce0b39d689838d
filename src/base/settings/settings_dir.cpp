#include "settings/settings_dir.h"

#include "platform/files.h"
#include "platform/system.h"

namespace ovelt::base {

std::string settings_dir() {
  // The value as it stands, also when it is not valid Unicode.
  return platform::join_path(platform::env_path("APPDATA").value_or(std::string()), "Ovelt");
}

}  // namespace ovelt::base

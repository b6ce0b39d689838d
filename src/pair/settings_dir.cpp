/*
 * Builds the settings path, which is the relative "Ovelt" when APPDATA is not set.
 */
#include "pair/settings_dir.h"

#include "platform/files.h"
#include "platform/system.h"

namespace ovelt {

std::string settings_dir() {
  return platform::join_path(platform::env_var("APPDATA").value_or(std::string()), "Ovelt");
}

}  // namespace ovelt

// The settings folder: APPDATA joined with "Ovelt".
#pragma once

#include <string>

namespace ovelt::base {

// APPDATA as it stands, also when it is not valid Unicode (empty when not set, so the folder is
// relative to the current directory), joined with "Ovelt". Reads the environment at every call;
// does not create the folder.
std::string settings_dir();

}  // namespace ovelt::base

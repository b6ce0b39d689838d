// Small helpers of the simulated desktop's own files.
#pragma once

#include <string>
#include <string_view>

namespace ovelt::sim {

// A name as a file name: its bytes in hexadecimal.
std::string hex_name(std::string_view name);

}  // namespace ovelt::sim

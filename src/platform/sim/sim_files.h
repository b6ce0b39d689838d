// Small helpers of the simulated desktop's own files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovelt::sim {

// A name as a file name: its bytes in hexadecimal.
std::string hex_name(std::string_view name);

// Where the file functions keep a path: a drive path such as "C:\\Dir\\file.xml" lives in
// the simulated desktop's folder as <state_dir>/drive_c/Dir/file.xml; other paths are the
// host's own.
std::string host_path(std::string_view path);

// Makes the file functions fail on a path with these errno values (0: no failure) for this
// process; both 0 removes the fault.
struct FileFault {
  uint32_t read_error = 0;
  uint32_t write_error = 0;
};
void set_file_fault(std::string_view path, FileFault fault);

}  // namespace ovelt::sim

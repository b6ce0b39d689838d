// Small helpers of the simulated desktop's own files.
#pragma once

#include <cstddef>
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

// Makes the file functions fail on a path for this process: opening it for reading (read_file,
// open_existing_file) with the errno value read_error, writing it (append_file, replace_file)
// with write_error, and reading it once opened with io_error as soon as io_error_offset bytes
// have been read. replace_error is the Win32 error with which ReplaceFileW fails when
// replace_file replaces the existing file, leaving the state its reference gives: for 1176 the
// file is gone, for 1177 it lives on as "<path>.replaced", for any other both keep their names;
// move_error is the errno with which the move of the temporary file onto the path then fails.
// 0 is no failure; a fault of all zeros removes the path's fault.
struct FileFault {
  uint32_t read_error = 0;
  uint32_t write_error = 0;
  uint32_t io_error = 0;
  size_t io_error_offset = 0;
  uint32_t replace_error = 0;
  uint32_t move_error = 0;
};

// Where a 1177 of replace_error leaves the replaced file.
std::string replaced_file_path(std::string_view path);
void set_file_fault(std::string_view path, FileFault fault);

}  // namespace ovelt::sim

/*
 * Maps Windows drive paths to files below the state directory and keeps the file faults set up for
 * them. Faults are stored under the translated path, since the hooks at the end look them up by
 * that path. One mutex guards the table, and lookups hand out copies, so callers hold no reference
 * into it.
 */
#include <cctype>
#include <map>
#include <mutex>

#include "posix/hooks.h"
#include "sim/sim.h"
#include "sim/sim_files.h"

namespace ovelt::sim {
namespace {

struct FileFaults {
  std::mutex lock;
  std::map<std::string, FileFault> by_host_path;
};

FileFaults& file_faults() {
  // Never destroyed (as the other state of this process): detached threads may still use it
  // while the process ends.
  static FileFaults& state = *new FileFaults;
  return state;
}

}  // namespace

std::string host_path(std::string_view path) {
  // Only a letter, a colon and a backslash make a drive path; anything else, "C:/x" included, is
  // returned unchanged.
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && path[2] == '\\';
  if (!drive) return std::string(path);
  std::string host = state_dir() + "/drive_";
  host += static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
  // Starting at index 2 keeps the backslash after the colon, which becomes the separator:
  // "C:\Temp\a.txt" ends in "/drive_c/Temp/a.txt". Only the drive letter is lowercased.
  for (char c : path.substr(2)) host += c == '\\' ? '/' : c;
  return host;
}

std::string replaced_file_path(std::string_view path) { return host_path(path) + ".replaced"; }

void set_file_fault(std::string_view path, FileFault fault) {
  auto& state = file_faults();
  std::lock_guard lock(state.lock);
  // A fault without any error code removes the entry; io_error_offset alone does not keep one.
  if (fault.read_error == 0 && fault.write_error == 0 && fault.io_error == 0 &&
      fault.replace_error == 0 && fault.move_error == 0) {
    state.by_host_path.erase(host_path(path));
  } else {
    state.by_host_path[host_path(path)] = fault;
  }
}

}  // namespace ovelt::sim

namespace ovelt::platform::hooks {

std::string host_path(std::string_view path) { return sim::host_path(path); }

std::optional<FileFault> file_fault(const std::string& host_path) {
  auto& state = sim::file_faults();
  std::lock_guard lock(state.lock);
  const auto it = state.by_host_path.find(host_path);
  if (it == state.by_host_path.end()) return std::nullopt;
  const sim::FileFault& fault = it->second;
  // Filled by position, so the order here must follow the fields of the hooks' own FileFault.
  return FileFault{fault.read_error,      fault.write_error,   fault.io_error,
                   fault.io_error_offset, fault.replace_error, fault.move_error};
}

}  // namespace ovelt::platform::hooks

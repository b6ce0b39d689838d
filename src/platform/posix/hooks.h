// Where the simulated desktop joins the POSIX backend: faults of single calls, the hook at every
// process start, datagram routes, virtual time, drive paths and their file faults, what the
// process reports about itself, and the program's window as a window of the desktop. The
// simulated desktop (sim/ at the top of the tree, linked into the Linux build) defines them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net.h"
#include "platform/process.h"

namespace ovelt::platform::hooks {

// Calls that a test can make fail.
enum class FaultableCall { StartProcess, SocketDuplicate, ThreadStart };

// The errno value the call fails with this time, if a fault is set for it (using it up).
std::optional<uint32_t> take_fault(FaultableCall call);

void before_process_start(const ProcessCommand& command);

// Where a datagram to the address goes while routes are set: the routed addresses, the
// address itself when it is loopback, none when it would leave the machine. Nothing when no
// routes are set (the machine's own network).
std::optional<std::vector<SocketAddress>> route_datagram(const SocketAddress& to);

// Virtual time: how far the clock has been moved on, and whether a sleep only moves it on
// (after which it has done so) instead of sleeping.
std::chrono::nanoseconds clock_offset();
bool sleep_virtually(std::chrono::nanoseconds duration);
// Whether virtual time is in use, so that the clock may move on while a thread waits.
bool clock_is_virtual();

// Where the file functions keep a path (a drive path lives in the desktop's folder).
std::string host_path(std::string_view path);

// The failures a test set on a host path: opening it for reading, writing it, and reading it
// once opened from an offset on (errno values, 0 for none); the Win32 error that ReplaceFileW
// gives when replace_file replaces the file, and the errno of the move that follows it.
struct FileFault {
  uint32_t read_error = 0;
  uint32_t write_error = 0;
  uint32_t io_error = 0;
  size_t io_error_offset = 0;
  uint32_t replace_error = 0;
  uint32_t move_error = 0;
};
std::optional<FileFault> file_fault(const std::string& host_path);

// What executable_path reports instead of the real path, when a test said so.
std::optional<std::optional<std::string>> executable_path_override();

// The process ends through exit_process now (atexit handlers do not run): the simulated
// desktop removes a folder it made for itself.
void process_ending();

// The user's UI language id.
uint16_t user_ui_language();

// The lock file of a named mutex of the session, and its folder.
std::string named_mutex_folder();
std::string named_mutex_file(std::string_view name);

// The program's window as a top-level window of the desktop: made, gone, and the show,
// restore, raise and hide requests on it so far.
void window_created(std::string_view title);
void window_destroyed(std::string_view title);
std::vector<std::string> window_operations(std::string_view title);

}  // namespace ovelt::platform::hooks

// Control of the simulated desktop, for tests and the demo. Only the Linux build has it.
//
// State that other processes of the same run must see (the named mutexes, the windows) lives
// in the folder OVELT_SIM_DIR. When the variable is not set, the first use makes a private
// folder and exports it, so the children of a test share it and two test runs never do.
//
// A test that drives a whole program from outside reads what it did from calls.txt in that
// folder: when the file exists at a process's first such call (the test makes it empty), every
// process of the run appends one line per call, in call order (numbers in decimal, flags and
// handles in hex):
//   touch-init <max count> <feedback mode> <ok 0|1>
//   touch <ok> <pointer id>:<pointer flags>:<x>,<y> ...      (one InjectTouchInput call)
//   keys <events taken>/<events> <vk>:<scan>:<flags> ...    (one SendInput call)
//   placement <ok> <window> <show command> <left>,<top>,<right>,<bottom>   (SetWindowPlacement)
//   show <window> <command>                                 (ShowWindow on a desktop window)
//   mode <display> <fields> <x>,<y> <width>x<height> <orientation> <flags> <result>
//        (ChangeDisplaySettingsExW; "apply" for the call that applies the stored changes)
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt::sim {

// The simulated desktop's folder (created on first use).
const std::string& state_dir();

// Virtual time: sleeps return at once and move the clock on instead. Off by default.
void use_virtual_clock(bool enabled);
bool virtual_clock_enabled();
void advance_clock(std::chrono::nanoseconds duration);
// How far virtual sleeps and advance_clock have moved the clock so far.
std::chrono::nanoseconds virtual_clock_offset();

// Top-level windows, by title. Show, restore, raise and hide requests on a window are kept in
// order, as the words "show", "restore", "foreground" and "hide".
void create_window(std::string_view title);
void destroy_window(std::string_view title);
std::vector<std::string> window_operations(std::string_view title);

// The user's UI language id that user_default_ui_language reports (default 0x0409).
void set_ui_language(unsigned language);

// What executable_path reports in this process: the given path, or nothing (the system cannot
// tell); reset_executable_path goes back to the real path.
void set_executable_path(std::optional<std::string> path);
void reset_executable_path();

}  // namespace ovelt::sim

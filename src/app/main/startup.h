// Start-up: the run's mode carried out, and the program's window found by its title.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/command_line.h"

namespace ovelt::app {

inline constexpr std::string_view WINDOW_TITLE = "Ovelt";
inline constexpr std::string_view SINGLE_INSTANCE_MUTEX = "Local\\Ovelt";

// Shows, restores and raises the window titled "Ovelt", when there is one.
void show_existing_window();

// Hides the window titled "Ovelt", when there is one.
void hide_window();

// The exit code of a program whose window could not be made (no display, no Direct3D device).
inline constexpr int EXIT_NO_WINDOW = 1;

// Detaches the virtual screen and ends the process with exit code 0.
[[noreturn]] void exit_program();

// exit_program with another exit code. The detach comes after the connection thread can no
// longer attach (screen_gate), so no virtual screen outlives the program.
[[noreturn]] void exit_program_with_code(int code);

// Runs the driver mode that the command line named and gives its exit code; nothing for the
// window.
std::optional<int> run_driver_mode(const RunMode& mode);

// Removes the temporary files that killed saves left in the folder (replace_file's naming),
// except where the file they were to replace is missing: such a one may be the only copy of
// its content, and is left and logged. Start-up calls it once it holds the single-instance
// mutex, when no other process of the program can be writing them.
void remove_leftover_temporaries(const std::string& folder);

// The start-up of main up to the window loop. Returns the exit code when the process must end
// here (a driver mode, before anything else; a second instance, after raising the first one's
// window), nothing when the window loop is next.
std::optional<int> run_startup(const RunMode& mode);

}  // namespace ovelt::app

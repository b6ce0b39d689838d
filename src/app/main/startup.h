// Start-up helpers: the background option and the program's window found by its title.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt::app {

inline constexpr std::string_view WINDOW_TITLE = "Ovelt";
inline constexpr std::string_view SINGLE_INSTANCE_MUTEX = "Local\\Ovelt";
inline constexpr std::string_view BACKGROUND_OPTION = "--arka-planda";

// True when any argument, the program path included, is exactly "--arka-planda".
bool has_background_flag(const std::vector<std::string>& args);

// Shows, restores and raises the window titled "Ovelt", when there is one.
void show_existing_window();

// Hides the window titled "Ovelt", when there is one.
void hide_window();

// Detaches the virtual screen and ends the process with exit code 0.
[[noreturn]] void exit_program();

// The start-up of main up to the window loop. Returns the exit code when the process must end
// here (a driver mode, or a second instance), nothing when the program goes on.
struct StartupOutcome {
  bool background = false;
};
std::optional<int> run_startup(const std::vector<std::string>& args, StartupOutcome& outcome);

}  // namespace ovelt::app

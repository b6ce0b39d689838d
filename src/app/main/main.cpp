#include "main/command_line.h"
#include "main/create_app.h"
#include "main/startup.h"
#include "platform/system.h"

int main() {
  const auto mode = ovelt::app::read_command_line(ovelt::platform::process_arguments());
  if (const auto code = ovelt::app::run_startup(mode)) {
    // A driver mode ends with its own code; a second instance with 0.
    ovelt::platform::exit_process(*code);
  }
  // Only the window is left. Its loop runs until the window is closed without a tray icon, or
  // at once when the window cannot be made; either way the program ends here.
  int exit_code = 0;
  if (const auto* window = std::get_if<ovelt::app::run_mode::Window>(&mode)) {
    if (!ovelt::app::run_window(*window)) exit_code = ovelt::app::EXIT_NO_WINDOW;
  }
  ovelt::app::exit_program_with_code(exit_code);
}

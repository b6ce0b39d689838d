#include "main/create_app.h"
#include "main/startup.h"
#include "platform/system.h"

int main() {
  const auto args = ovelt::platform::process_arguments();
  ovelt::app::StartupOutcome outcome;
  if (const auto code = ovelt::app::run_startup(args, outcome)) {
    // A driver mode ends with its own code; a second instance with 0.
    ovelt::platform::exit_process(*code);
  }
  // The window loop runs until the window is closed without a tray icon, or at once when the
  // window cannot be made; either way the program ends here.
  ovelt::app::run_window(args, outcome.background);
  ovelt::app::exit_program();
}

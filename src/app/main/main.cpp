#include "main/startup.h"
#include "platform/system.h"

int main() {
  const auto args = ovelt::platform::process_arguments();
  ovelt::app::StartupOutcome outcome;
  if (const auto code = ovelt::app::run_startup(args, outcome)) {
    // A driver mode ends with its own code; a second instance with 0.
    ovelt::platform::exit_process(*code);
  }
  ovelt::app::exit_program();
}

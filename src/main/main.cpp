#include "main/startup.h"
#include "platform/system.h"

int main() {
  const auto args = ovelt::platform::process_arguments();
  ovelt::StartupOutcome outcome;
  if (const auto code = ovelt::run_startup(args, outcome)) {
    // A driver mode ends with its own code; a second instance with 0.
    ovelt::platform::exit_process(*code);
  }
  ovelt::exit_program();
}

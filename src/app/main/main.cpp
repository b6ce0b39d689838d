#include "main/command_line.h"
#include "main/startup.h"
#include "platform/system.h"

int main() {
  ovelt::app::run_program(ovelt::app::read_command_line(ovelt::platform::process_arguments()));
}

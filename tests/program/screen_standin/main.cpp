// The program as ovelt.exe is, but for its virtual screen, for the whole-program test under Wine.
// No virtual display driver can exist there, so every connection takes the system's own first
// display as its screen (the stand-in encoder next to it captures nothing anyway) and leaves it
// as it was at the end. Everything else, from the start-up, the window and the tray to the
// connection thread and the tablet's input, is the program's own code.
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "main/connection.h"
#include "main/create_app.h"
#include "main/startup.h"
#include "platform/system.h"

namespace {

using namespace ovelt;

void connection_on_own_display(app::CommandReceiver commands, app::Config config,
                               std::shared_ptr<app::SharedState> shared) {
  app::ScreenFunctions screen;
  screen.add = [](uint32_t, uint32_t) -> Result<screen::VirtualScreen> {
    return screen::VirtualScreen{"\\\\.\\DISPLAY1", 0, 0, 0x10DE};
  };
  screen.remove = [] {};
  app::run_connection_loop(std::move(config), std::move(shared), std::move(commands), screen);
}

}  // namespace

int main() {
  const auto mode = app::read_command_line(platform::process_arguments());
  if (const auto code = app::run_startup(mode)) platform::exit_process(*code);
  if (const auto* window = std::get_if<app::run_mode::Window>(&mode)) {
    app::run_window(*window, &connection_on_own_display);
  }
  app::exit_program();
}

/*
 * Takes the process from its arguments to the point where the window loop may start, in an order
 * that matters. Driver modes return before anything is logged or locked, and the mutex then
 * separates a first instance from a second, which only raises the existing window. Other code
 * reaches that window by its title, so no handle is stored.
 */
#include "main/startup.h"

#include "autostart/autostart.h"
#include "display/virtual_screen.h"
#include "driver/driver_modes.h"
#include "log/log.h"
#include "platform/system.h"
#include "platform/window.h"

namespace ovelt::app {

using base::log_line;
using screen::remove_virtual_screen;
using screen::run_driver_command;

bool has_background_flag(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == BACKGROUND_OPTION) return true;
  }
  return false;
}

void show_existing_window() {
  const auto window = platform::find_window_by_title(WINDOW_TITLE);
  if (!window) return;
  platform::show_window(*window, platform::ShowCommand::Show);
  // Show alone would leave a minimized window minimized.
  platform::show_window(*window, platform::ShowCommand::Restore);
  platform::set_foreground_window(*window);
}

void hide_window() {
  if (const auto window = platform::find_window_by_title(WINDOW_TITLE)) {
    platform::show_window(*window, platform::ShowCommand::Hide);
  }
}

void exit_program() {
  remove_virtual_screen();
  platform::exit_process(0);
}

std::optional<int> run_startup(const std::vector<std::string>& args, StartupOutcome& outcome) {
  if (const auto code = run_driver_command(args)) return *code;

  log_line("süreç açıldı");
  (void)platform::set_per_monitor_dpi_awareness_v2();

  const auto mutex = platform::create_named_mutex(SINGLE_INSTANCE_MUTEX);
  if (mutex.last_error == platform::ERROR_ALREADY_EXISTS_CODE) {
    show_existing_window();
    return 0;
  }

  // Must stay below the mutex check, or a second launch would detach the screen the first instance
  // is using.
  remove_virtual_screen();
  log_line("eski sanal ekran temizlendi");
  refresh_autostart();

  outcome.background = has_background_flag(args);
  return std::nullopt;
}

}  // namespace ovelt::app

/*
 * Does the work before the window loop and the ordered way out of the process. run_startup tries
 * the driver modes first, so those runs neither touch the mutex nor clean anything up. The named
 * mutex then separates the first instance from a second one, and only the first goes on to clean
 * up what earlier runs left. The virtual screen is detached both here at start-up and at exit,
 * where the screen gate is closed first.
 */
#include "main/startup.h"

#include "autostart/autostart.h"
#include "display/virtual_screen.h"
#include "driver/driver_modes.h"
#include "log/log.h"
#include "main/screen_gate.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "settings/settings_dir.h"
#include "texts/texts.h"

namespace ovelt::app {

using base::fill;
using base::log_line;
using screen::remove_virtual_screen;

void show_existing_window() {
  const auto window = platform::find_program_window(WINDOW_TITLE);
  if (!window) return;
  // Show brings back a window that hide_window hid, Restore one that is minimized; only then is it
  // brought to the front.
  platform::show_window(*window, platform::ShowCommand::Show);
  platform::show_window(*window, platform::ShowCommand::Restore);
  platform::set_foreground_window(*window);
}

void hide_window() {
  if (const auto window = platform::find_program_window(WINDOW_TITLE)) {
    platform::show_window(*window, platform::ShowCommand::Hide);
  }
}

void exit_program() { exit_program_with_code(0); }

void exit_program_with_code(int code) {
  screen_gate().close_then_detach(remove_virtual_screen);
  platform::exit_process(code);
}

void remove_leftover_temporaries(const std::string& folder) {
  auto names = platform::list_folder(folder);
  if (!names) {
    log_line(fill("eski geçici dosyalar okunamadı: {}", names.error().text));
    return;
  }
  for (const std::string& name : *names) {
    const auto target = platform::replacement_target_name(name);
    if (!target) continue;
    const std::string path = platform::join_path(folder, name);
    // A save killed before its move: the temporary may hold the only copy of the content.
    if (!platform::path_exists(platform::join_path(folder, *target))) {
      log_line(fill("eski geçici dosya bırakıldı, {} yok: {}", *target, name));
      continue;
    }
    // A file that cannot be removed is logged and the loop goes on, so one failure does not keep
    // the others.
    if (auto removed = platform::remove_file(path); !removed) {
      log_line(fill("eski geçici dosya silinemedi {}: {}", name, removed.error().text));
    }
  }
}

std::optional<int> run_driver_mode(const RunMode& mode) {
  if (std::holds_alternative<run_mode::DriverPresent>(mode)) return screen::run_driver_present();
  if (const auto* install = std::get_if<run_mode::DriverInstall>(&mode)) {
    return screen::run_driver_install(install->inf_path);
  }
  if (const auto* remove = std::get_if<run_mode::DriverRemove>(&mode)) {
    return screen::run_driver_remove(remove->inf_path);
  }
  return std::nullopt;
}

std::optional<int> run_startup(const RunMode& mode) {
  // The test is whether there is a code, not its value: a driver mode that gives 0 also ends the
  // run here.
  if (const auto code = run_driver_mode(mode)) return *code;

  log_line("süreç açıldı");
  (void)platform::set_per_monitor_dpi_awareness_v2();

  const auto mutex = platform::create_named_mutex(SINGLE_INSTANCE_MUTEX);
  // Creating a named mutex that already exists still succeeds on Windows, so the last error is
  // what reveals a second instance.
  if (mutex.last_error == platform::ERROR_ALREADY_EXISTS_CODE) {
    show_existing_window();
    return 0;
  }

  remove_leftover_temporaries(base::settings_dir());
  // Must stay after the mutex check: a second instance getting this far would detach the screen
  // the first one is streaming.
  remove_virtual_screen();
  log_line("eski sanal ekran temizlendi");
  refresh_autostart();
  // The window shows it too, but only once it exists.
  if (const auto* window = std::get_if<run_mode::Window>(&mode); window && !window->config) {
    log_line("komut satırı okunamadı: " + window->config.error().text);
  }
  return std::nullopt;
}

}  // namespace ovelt::app

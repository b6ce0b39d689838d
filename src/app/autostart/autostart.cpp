/*
 * Keeps the program's command line in the per-user Run key, which is the only state: the setting
 * is read back from the registry, with no copy held here. Turning it on and refreshing it share
 * one write path through set_autostart, which takes the value's bytes from run_value_data.
 */
#include "autostart/autostart.h"

#include "log/log.h"
#include "main/startup.h"
#include "platform/os_error.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/unicode.h"
#include "texts/texts.h"

namespace ovelt::app {

using platform::RegistryRoot;

bool autostart_enabled() {
  return platform::reg_get_value(RegistryRoot::CurrentUser, RUN_KEY, RUN_VALUE_NAME,
                                 platform::WIN_RRF_RT_REG_SZ | platform::WIN_RRF_NOEXPAND) ==
         platform::WIN_ERROR_SUCCESS;
}

std::vector<uint8_t> run_value_data(std::string_view executable_path) {
  // The quotes keep a path with spaces in one piece when the command line is split. For C:\a.exe
  // the text is 24 units, 25 with the NUL, so 50 bytes.
  const std::string text = base::fill("\"{}\" {}", executable_path, BACKGROUND_OPTION);
  std::u16string units = utf8_to_utf16(text);
  units.push_back(u'\0');  // the terminating NUL is part of the data and of its byte count
  return utf16le(units);
}

void set_autostart(bool on) {
  uint32_t status = platform::WIN_ERROR_SUCCESS;
  if (on) {
    const auto path = platform::executable_path();
    if (!path) return;
    status = platform::reg_set_key_value(RegistryRoot::CurrentUser, RUN_KEY, RUN_VALUE_NAME,
                                         platform::WIN_REG_SZ, run_value_data(*path));
  } else {
    status = platform::reg_delete_key_value(RegistryRoot::CurrentUser, RUN_KEY, RUN_VALUE_NAME);
  }
  if (status != platform::WIN_ERROR_SUCCESS) {
    base::log_line(base::fill("Windows açılışı ayarlanamadı ({}): {}", on ? "true" : "false",
                              platform::win32_error(status).text));
  }
}

void refresh_autostart() {
  if (autostart_enabled()) set_autostart(true);
}

}  // namespace ovelt::app

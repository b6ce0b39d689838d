// Process-level operations: arguments, environment, language, single instance, exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovelt::platform {

// The process's arguments, program path first, as UTF-8 (invalid units replaced by U+FFFD).
std::vector<std::string> process_arguments();

// An environment variable as Unicode text; nothing when it is not set or not valid Unicode.
std::optional<std::string> env_var(std::string_view name);

// An environment variable's value unchanged, for use as a path by the file calls; nothing only
// when it is not set. The simulated build gives its bytes as they are; Windows its UTF-16
// units in WTF-8 (see unicode.h), which the file calls turn back into the same units. Shown to
// the user, such a value wants utf8_lossy.
std::optional<std::string> env_path(std::string_view name);

// GetUserDefaultUILanguage: the user's display language id.
uint16_t user_default_ui_language();

// SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); false on failure.
bool set_per_monitor_dpi_awareness_v2();

// What CreateMutexW(no security attributes, initial owner, name) left behind: whether a handle
// came back, and GetLastError right after the call. The handle stays open until the process
// ends.
struct MutexOutcome {
  bool handle_created = false;
  uint32_t last_error = 0;
};
inline constexpr uint32_t ERROR_ALREADY_EXISTS_CODE = 183;
MutexOutcome create_named_mutex(std::string_view name);

// The running program's full path, or nothing when the system cannot tell.
std::optional<std::string> executable_path();

// Ends the process at once with the exit code; other threads end with it.
[[noreturn]] void exit_process(int code);

}  // namespace ovelt::platform

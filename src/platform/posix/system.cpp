#include "platform/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/unicode.h"
#include "posix/hooks.h"

namespace ovelt::platform {

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(utf8_lossy(std::string_view(all).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_path(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

uint16_t user_default_ui_language() { return hooks::user_ui_language(); }

bool set_per_monitor_dpi_awareness_v2() { return true; }

MutexOutcome create_named_mutex(std::string_view name) {
  // A named mutex of the session: a lock file in the desktop's folder, held by the first
  // process that takes it until that process ends.
  std::error_code error;
  std::filesystem::create_directories(hooks::named_mutex_folder(), error);
  if (error) return MutexOutcome{false, static_cast<uint32_t>(error.value())};
  const std::string path = hooks::named_mutex_file(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return MutexOutcome{false, static_cast<uint32_t>(errno)};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return MutexOutcome{true, ERROR_ALREADY_EXISTS_CODE};
  }
  return MutexOutcome{true, 0};  // fd stays open: the lock lives as long as the process
}

std::optional<std::string> executable_path() {
  if (auto overridden = hooks::executable_path_override()) return *overridden;
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path.string();
}

void exit_process(int code) {
  hooks::process_ending();
  std::_Exit(code);
}

}  // namespace ovelt::platform

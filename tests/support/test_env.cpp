/*
 * Gives tests environment variables, temporary folders and whole-file access that work alike on
 * Windows and elsewhere. The scoped objects undo their effect when destroyed: one puts a
 * variable's earlier state back, the other deletes its folder.
 */
#include "support/test_env.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifdef _WIN32
#include <windows.h>

#include "win32/wide.h"
#else
#include <cstdlib>
#endif

#include "platform/system.h"

namespace ovelt::testkit {
namespace {
std::filesystem::path fs_path(const std::string& utf8) {
  // Going through u8string makes the path read the bytes as UTF-8 on every platform, instead of in
  // the system's narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // A null value removes the variable, while an empty string is passed on as a value.
  SetEnvironmentVariableW(platform::win32::wide(name).c_str(),
                          value ? platform::win32::wide(*value).c_str() : nullptr);
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

std::optional<std::string> get_env(const std::string& name) { return platform::env_var(name); }

// The old value is read before the body sets the new one. It is looked up by name_, which is
// initialized first, because the parameter has been moved from by then.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(get_env(name_)) {
  set_env(name_, value);
}

// A variable that did not exist before is removed again. Nested objects for one name unwind
// correctly as they are destroyed in reverse order.
ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

TempDir::TempDir() {
  static std::atomic<unsigned> sequence{0};
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    const auto candidate =
        base / ("ovelt-test-" + std::to_string(random()) + "-" + std::to_string(sequence++));
    std::error_code error;
    // False also means that the folder already exists, so a folder of another run is never taken
    // over; the next attempt uses a new name.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
    if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
  }
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

// A file that cannot be opened gives nothing, an empty one an empty string.
std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_whole_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool running_under_wine() {
#ifdef _WIN32
  // Wine's ntdll exports this function; the one of Windows does not.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::string build_folder() {
  // The first parent_path drops the program's name, the second the tests folder: /b/tests/x gives
  // /b.
  const auto self = platform::executable_path().value_or(".");
  // Test programs live in <build>/tests; the program in <build>.
  return std::filesystem::path(self).parent_path().parent_path().string();
}

}  // namespace ovelt::testkit

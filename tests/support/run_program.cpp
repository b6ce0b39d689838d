/*
 * Starts a program of the build directly, without a shell, and waits for it with a time limit,
 * once for Windows and once for POSIX. On Windows the arguments are first quoted into one command
 * line, and the wait also serves the thread's message queue; elsewhere the child is polled. Both
 * ways end in an exit code or in nothing, and a child that overruns its time is killed first.
 */
#include "support/run_program.h"

#include <filesystem>

#include "support/test_env.h"

#ifdef _WIN32
#include <windows.h>

#include "win32/wide.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;
#endif

namespace ovelt::testkit {

std::string ovelt_program() {
#ifdef _WIN32
  return (std::filesystem::path(build_folder()) / "ovelt.exe").string();
#else
  return (std::filesystem::path(build_folder()) / "ovelt").string();
#endif
}

#ifdef _WIN32
namespace {
std::wstring quote_argument(const std::wstring& arg) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so one backslash and a quote become three backslashes and a quote. Before other
    // characters they stay as counted.
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so trailing backslashes are doubled; otherwise the last one would
  // escape it.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}
}  // namespace

std::optional<int> run_program(const std::string& program, const std::vector<std::string>& args,
                               int timeout_ms) {
  std::wstring command_line = quote_argument(platform::win32::wide(program));
  for (const auto& arg : args) command_line += L" " + quote_argument(platform::win32::wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return std::nullopt;
  }
  platform::win32::UniqueHandle process(info.hProcess);
  platform::win32::UniqueHandle thread(info.hThread);
  const DWORD start = GetTickCount();
  while (true) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to zero.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= static_cast<DWORD>(timeout_ms)) {
      TerminateProcess(process.get(), 1);
      return std::nullopt;
    }
    HANDLE handles[] = {process.get()};
    const DWORD woke = MsgWaitForMultipleObjects(
        1, handles, FALSE, static_cast<DWORD>(timeout_ms) - elapsed, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    MSG message;
    // The queue is emptied before waiting again, because the wait wakes only for newly arrived
    // input, not for messages already seen and left there.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}
#else
std::optional<int> run_program(const std::string& program, const std::vector<std::string>& args,
                               int timeout_ms) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // A child ended by a signal has no exit code, so it gives nothing.
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay as a zombie.
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
#endif

}  // namespace ovelt::testkit

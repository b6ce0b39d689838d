// A child for the process tests. The first argument says what it does:
//   args-crt ARGS...    writes each argument as the C runtime parsed it, each ended by a NUL
//   args-system ARGS... the same as the system's own parser gives them (CommandLineToArgvW)
//   output OUT ERR      writes OUT to standard output and ERR and a line feed to standard error
//   stdin               writes how many bytes standard input held before its end
//   hold                writes "ready <process id>\n", then waits until it is killed
//   handle VALUE        writes "open" when the handle VALUE (decimal) is open in it, else "closed"
//   fds                 writes the numbers of its open file descriptors, blank-separated
//   exit CODE           ends with that exit code
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

void write_out(FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}
#endif

int run(const std::vector<std::string>& args) {
  if (args.empty()) return 2;
  const std::string& mode = args[0];
  if (mode == "args-crt") {
    std::string out;
    for (size_t i = 1; i < args.size(); ++i) out += args[i] + '\0';
    write_out(stdout, out);
    return 0;
  }
  if (mode == "args-system") {
    std::string out;
#ifdef _WIN32
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 2; i < count; ++i) out += utf8(argv[i]) + '\0';
    LocalFree(argv);
#else
    for (size_t i = 1; i < args.size(); ++i) out += args[i] + '\0';
#endif
    write_out(stdout, out);
    return 0;
  }
  if (mode == "output" && args.size() == 3) {
    write_out(stdout, args[1]);
    write_out(stderr, args[2] + "\n");
    return 0;
  }
  if (mode == "stdin") {
    size_t total = 0;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) total += got;
    write_out(stdout, std::to_string(total));
    return 0;
  }
  if (mode == "hold") {
#ifdef _WIN32
    write_out(stdout, "ready " + std::to_string(GetCurrentProcessId()) + "\n");
    Sleep(INFINITE);
#else
    write_out(stdout, "ready " + std::to_string(getpid()) + "\n");
    while (true) pause();
#endif
    return 0;
  }
  if (mode == "handle" && args.size() == 2) {
#ifdef _WIN32
    DWORD flags = 0;
    const auto value = static_cast<uintptr_t>(std::strtoull(args[1].c_str(), nullptr, 10));
    const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
    write_out(stdout, open ? "open" : "closed");
#else
    write_out(stdout, access(("/proc/self/fd/" + args[1]).c_str(), F_OK) == 0 ? "open" : "closed");
#endif
    return 0;
  }
#ifndef _WIN32
  if (mode == "fds") {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return 3;
    std::vector<int> fds;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != dirfd(dir)) fds.push_back(fd);
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    std::string out;
    for (const int fd : fds) out += (out.empty() ? "" : " ") + std::to_string(fd);
    write_out(stdout, out);
    return 0;
  }
#endif
  if (mode == "exit" && args.size() == 2) return std::atoi(args[1].c_str());
  return 2;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif

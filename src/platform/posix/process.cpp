/*
 * Starts a program with its output on a pipe, and lets the caller read that output, kill the child
 * and collect its exit code. start_process finds the program, puts the descriptors the child needs
 * above the standard streams and forks; exec_child then moves them into place and calls execve. A
 * second pipe carries the errno of a failed exec back, so that the failure becomes the result of
 * start_process. The job object is an empty shell here, as the child itself asks to be killed when
 * its parent dies.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/os_error.h"
#include "posix/fd.h"
#include "posix/hooks.h"

extern char** environ;

namespace ovelt::platform {

// process_ holds a pid in this build, not a descriptor, so it is waited for and must not go to
// KernelHandleTraits::close.
struct ProcessAccess {
  static void set(ChildProcess& child, pid_t pid) { child.process_ = pid; }
};

namespace {

// A descriptor above the standard streams, so that setting up a child's streams never
// overwrites a descriptor it still has to copy.
Result<OwnedHandle> above_stdio(int fd) {
  // Gives the lowest free descriptor from 3 up; the one passed in stays open and remains the
  // caller's to close.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return fail(last_os_error());
  return OwnedHandle(copy);
}

Result<OwnedHandle> open_null_device(int flags) {
  const int fd = posix::repeat_interrupted([&] { return ::open("/dev/null", flags | O_CLOEXEC); });
  if (fd < 0) return fail(last_os_error());
  // A program started with a standard stream closed can get 0, 1 or 2 here. Such a descriptor is
  // copied upwards, and low closes the original on return.
  if (fd >= 3) return OwnedHandle(fd);
  OwnedHandle low(fd);
  return above_stdio(fd);
}

// The regular-file test matters because X_OK also holds for folders that may be searched.
bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The program search: a name with a folder as it stands, else the first executable file of
// that name in an absolute folder of PATH. Empty and relative entries would mean the current
// folder, and are skipped.
std::optional<std::string> find_program(const std::string& program) {
  if (program.empty()) return std::nullopt;
  // Not checked here: if the file is missing or cannot run, execve fails and its errno comes back
  // through the report pipe.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string folders =
      path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    start = end + 1;
    // With PATH "bin::/usr/bin" and the program "ls", "bin" and the empty entry are skipped and
    // "/usr/bin/ls" is tried.
    if (candidate.empty() || candidate.front() != '/') continue;
    candidate += '/';
    candidate += program;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

void close_from(int first) {
  // A kernel without this call makes it fail, and the loop then closes the descriptors one by one,
  // up to 65536 if the limit is unknown.
  if (::syscall(SYS_close_range, first, ~0u, 0) == 0) return;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < (limit > 0 ? limit : 65536); ++fd) ::close(static_cast<int>(fd));
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(pid_t parent, int input, int output, int errors, int report,
                             const char* path, char* const* argv) {
  // The child dies with the program (the thread that started it), as a job object with
  // kill-on-close does on Windows.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no signal would ever come; the child then has a
  // different parent and ends itself.
  if (::getppid() != parent) ::_exit(127);
  // All three sources are 3 or higher, so no dup2 overwrites one that is still to be copied. The
  // copies lack close-on-exec and so outlive the exec.
  if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0) {
    const int code = errno;
    (void)!::write(report, &code, sizeof code);
    ::_exit(127);
  }
  // Done after the streams, as 3 may have been one of their sources. dup2 clears close-on-exec, so
  // it is set again below; otherwise the new program would hold the pipe open and start_process
  // would keep waiting for its end.
  if (report != 3 && ::dup2(report, 3) < 0) ::_exit(127);
  ::fcntl(3, F_SETFD, FD_CLOEXEC);
  close_from(4);
  // Blocked and ignored signals carry over an exec, so both are reset for the new program.
  // sigaction fails for SIGKILL and SIGSTOP, which does no harm.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &defaults, nullptr);
  }
  ::execve(path, argv, environ);
  // execve returns only when it failed.
  const int code = errno;
  (void)!::write(3, &code, sizeof code);
  ::_exit(127);
}

}  // namespace

void KernelHandleTraits::close(intptr_t value) { ::close(static_cast<int>(value)); }

Result<OutputFile> OutputFile::create(const std::string& path) {
  // A drive path lives in the simulated desktop's folder, as for every other file call.
  const std::string host = hooks::host_path(path);
  const int fd = posix::repeat_interrupted(
      [&] { return ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  if (fd < 0) return fail(last_os_error());
  return OutputFile(OwnedHandle(fd));
}

Result<size_t> PipeReader::read(std::span<uint8_t> buffer) {
  // For a buffer that is not empty, 0 means that all write ends of the pipe are closed.
  if (buffer.empty()) return 0;
  while (true) {
    const ssize_t got = ::read(static_cast<int>(handle_.get()), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return fail(last_os_error());
  }
}

Result<void> ChildProcess::kill() {
  // Once the child has been waited for, the kernel may give its pid to another process, which a
  // kill would then hit.
  if (!valid() || waited_) return fail(os_error(ESRCH));
  if (::kill(static_cast<pid_t>(process_), SIGKILL) != 0) return fail(last_os_error());
  return {};
}

Result<uint32_t> ChildProcess::wait() {
  if (!valid()) return fail(os_error(ECHILD));
  if (waited_) return exit_code_;
  int status = 0;
  while (::waitpid(static_cast<pid_t>(process_), &status, 0) < 0) {
    if (errno != EINTR) return fail(last_os_error());
  }
  waited_ = true;
  // A child killed by SIGKILL, signal 9, gives 137; one that exits with 3 gives 3. The value is
  // kept because a pid can be waited for only once.
  exit_code_ = WIFSIGNALED(status) ? 128u + static_cast<uint32_t>(WTERMSIG(status))
                                   : static_cast<uint32_t>(WEXITSTATUS(status));
  return exit_code_;
}

void ChildProcess::close() {
  // A process that has ended is reaped here; one that still runs is left to run.
  if (valid() && !waited_) ::waitpid(static_cast<pid_t>(process_), nullptr, WNOHANG);
  process_ = KernelHandleTraits::invalid();
  thread_ = KernelHandleTraits::invalid();
  waited_ = false;
}

Result<StartedProcess> start_process(const ProcessCommand& command, const OutputFile* error_output,
                                     const JobObject* job) {
  hooks::before_process_start(command);
  if (const auto code = hooks::take_fault(hooks::FaultableCall::StartProcess)) {
    return fail(os_error(*code));
  }
  const auto path = find_program(command.program);
  if (!path) return fail(os_error(ENOENT));

  auto input = open_null_device(O_RDONLY);
  if (!input) return fail(input.error());
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return fail(last_os_error());
  OwnedHandle pipe_read(pipe_ends[0]);
  auto pipe_write = above_stdio(pipe_ends[1]);
  ::close(pipe_ends[1]);
  if (!pipe_write) return fail(pipe_write.error());
  // The caller's error file is copied, so its own OutputFile stays open and usable after the
  // start.
  auto errors = error_output != nullptr ? above_stdio(static_cast<int>(error_output->native()))
                                        : open_null_device(O_WRONLY);
  if (!errors) return fail(errors.error());
  int report_ends[2];
  if (::pipe2(report_ends, O_CLOEXEC) != 0) return fail(last_os_error());
  OwnedHandle report_read(report_ends[0]);
  auto report_write = above_stdio(report_ends[1]);
  ::close(report_ends[1]);
  if (!report_write) return fail(report_write.error());

  // Built before the fork, since the child may not allocate memory. argv points into these
  // strings, so the vector must not change afterwards.
  std::vector<std::string> strings;
  strings.reserve(command.arguments.size() + 1);
  strings.push_back(command.program);
  strings.insert(strings.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Taken before the fork, for the child to compare with getppid.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return fail(last_os_error());
  if (pid == 0) {
    exec_child(parent, static_cast<int>(input->get()), static_cast<int>(pipe_write->get()),
               static_cast<int>(errors->get()), static_cast<int>(report_write->get()),
               path->c_str(), argv.data());
  }
  ChildProcess child;
  ProcessAccess::set(child, pid);
  input->reset();
  // The parent's copies of both write ends have to go: with them open, the reader of the output
  // would never see its end, and the loop below would never finish after a successful exec.
  pipe_write->reset();
  errors->reset();
  report_write->reset();

  // The report pipe closes at a successful exec; otherwise it carries the exec's errno.
  int code = 0;
  size_t got = 0;
  while (got < sizeof code) {
    const ssize_t n = ::read(static_cast<int>(report_read.get()),
                             reinterpret_cast<char*>(&code) + got, sizeof code - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Only a complete errno counts as a failed start. The wait reaps the child, which exits right
  // after writing it.
  if (got == sizeof code) {
    (void)child.wait();
    return fail(os_error(static_cast<uint32_t>(code)));
  }
  StartedProcess started;
  // A failed assignment does not undo the start; it is reported beside the running process.
  if (job != nullptr) {
    if (auto assigned = job->assign(child); !assigned)
      started.job_error = std::move(assigned.error());
  }
  started.process = std::move(child);
  started.output = std::make_unique<PipeReader>(std::move(pipe_read));
  return started;
}

Result<JobObject> JobObject::create_kill_on_close() { return JobObject(OwnedHandle()); }

// Succeeds without doing anything, so job_error stays unset in this build.
Result<void> JobObject::assign(const ChildProcess& /*process*/) const { return {}; }

}  // namespace ovelt::platform

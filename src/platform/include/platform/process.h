// Child processes with redirected standard streams, and the job object that ties them to the
// program's life.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/error.h"
#include "platform/unique_handle.h"

namespace ovelt::platform {

// A program and its arguments; each argument reaches the child as one argument, never
// through a shell.
struct ProcessCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// One argument quoted for a Windows command line, so that CommandLineToArgvW and the C
// runtime give back exactly these bytes (blanks, quotes and trailing backslashes included).
std::string quote_windows_argument(std::string_view argument);

// The program in quotes (so that a path with blanks is never taken apart by the system's
// program search), then each argument quoted as above, separated by one blank.
std::string windows_command_line(const ProcessCommand& command);

// A kernel handle (Windows) or a file descriptor (simulated build).
struct KernelHandleTraits {
  using value_type = intptr_t;
  static constexpr intptr_t invalid() { return -1; }
#ifdef _WIN32
  // Windows calls give a missing handle as NULL or as INVALID_HANDLE_VALUE.
  static constexpr bool is_valid(intptr_t value) { return value != 0 && value != -1; }
#else
  static constexpr bool is_valid(intptr_t value) { return value >= 0; }
#endif
  // CloseHandle (Windows), close (simulated build).
  static void close(intptr_t value);
};

// A kernel handle or file descriptor, closed with the object.
using OwnedHandle = UniqueHandle<KernelHandleTraits>;

// A file that a child writes as its output: created when missing, truncated to zero length,
// and open meanwhile to other handles for reading, writing and deleting.
class OutputFile {
 public:
  static Result<OutputFile> create(const std::string& path);
  intptr_t native() const { return handle_.get(); }

 private:
  explicit OutputFile(OwnedHandle handle) : handle_(std::move(handle)) {}
  OwnedHandle handle_;
};

// The read end of a pipe; read gives 0 once every write end is closed.
class PipeReader final : public ByteStream {
 public:
  explicit PipeReader(OwnedHandle handle) : handle_(std::move(handle)) {}
  Result<size_t> read(std::span<uint8_t> buffer) override;

 private:
  OwnedHandle handle_;
};

// A started child process: the process and its main thread (Windows) or its process id
// (simulated build). Closing forgets the process without ending it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess() { close(); }

  bool valid() const { return process_ != KernelHandleTraits::invalid(); }

  // TerminateProcess with exit code 1 (SIGKILL in the simulated build). Fails, among other
  // cases, when the process has already ended.
  Result<void> kill();

  // Waits for the process to end and gives its exit code (in the simulated build 128 plus
  // the signal's number for a process ended by a signal).
  Result<uint32_t> wait();

  // Closes the handles; a process that still runs goes on running.
  void close();

 private:
  friend struct ProcessAccess;
  intptr_t process_ = KernelHandleTraits::invalid();
  intptr_t thread_ = KernelHandleTraits::invalid();
  bool waited_ = false;
  uint32_t exit_code_ = 0;
};

struct StartedProcess {
  ChildProcess process;
  std::unique_ptr<PipeReader> output;  // the read end of the child's standard output
  // AssignProcessToJobObject's failure, when a job was given and the child runs outside it.
  std::optional<Error> job_error;
};

class JobObject;

// Starts the command with standard input from the null device, standard output into a new
// pipe whose read end is returned, and standard error into error_output (the null device
// when it is null); without a console window (CREATE_NO_WINDOW); with the program's
// environment and working folder. The child inherits these three handles and no other. A
// program name without a folder is looked up in the folders of PATH (on Windows never in
// the current folder, where anyone who can write there could plant a program). In the
// simulated build the child is killed when the thread that started it ends (PR_SET_PDEATHSIG),
// so start children from a thread that lives as long as they should.
//
// With a job, the child is put into it before it runs its first instruction (created
// suspended, assigned with AssignProcessToJobObject, then resumed); a failed assignment leaves
// the child running outside the job and is given in job_error. On Windows the output pipe's
// buffer is 1 MiB (CreatePipe's size), so that a large key frame is read in few calls.
Result<StartedProcess> start_process(const ProcessCommand& command, const OutputFile* error_output,
                                     const JobObject* job = nullptr);

// A job object whose processes are killed when its last handle is closed, that is when the
// program ends (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE). The simulated build ties every child
// to the program at its start instead, so its job has nothing to do.
class JobObject {
 public:
  // CreateJobObjectW and SetInformationJobObject; an error of either call. When only the
  // second call fails, the created handle stays open without use.
  static Result<JobObject> create_kill_on_close();

  // AssignProcessToJobObject.
  Result<void> assign(const ChildProcess& process) const;

 private:
  friend struct ProcessAccess;
  explicit JobObject(OwnedHandle handle) : handle_(std::move(handle)) {}
  OwnedHandle handle_;
};

}  // namespace ovelt::platform

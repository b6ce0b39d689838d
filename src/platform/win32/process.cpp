#include "platform/process.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "win32/process_start.h"
#include "win32/wide.h"

namespace ovelt::platform {

struct ProcessAccess {
  static void set(ChildProcess& child, HANDLE process, HANDLE thread) {
    child.process_ = reinterpret_cast<intptr_t>(process);
    child.thread_ = reinterpret_cast<intptr_t>(thread);
  }
  static HANDLE process(const ChildProcess& child) {
    return reinterpret_cast<HANDLE>(child.process_);
  }
  static HANDLE thread(const ChildProcess& child) {
    return reinterpret_cast<HANDLE>(child.thread_);
  }
  static HANDLE job(const JobObject& job) { return reinterpret_cast<HANDLE>(job.handle_.get()); }
};

namespace {

// The encoder's output pipe holds a whole large key frame, so that one read takes it.
constexpr DWORD PIPE_BUFFER_BYTES = 1u << 20;

HANDLE as_handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Windows reports a missing handle as null in some calls and as INVALID_HANDLE_VALUE in others;
// both become an empty OwnedHandle.
OwnedHandle own(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return OwnedHandle();
  return OwnedHandle(reinterpret_cast<intptr_t>(handle));
}

// The absolute folders of a PATH value ("C:\..." or "\\server\..."), in their order. A
// relative entry (".", "bin") would be read from the current folder.
std::wstring absolute_folders(std::wstring_view folders) {
  std::wstring kept;
  size_t start = 0;
  // For "C:\a;bin;D:\b" the pieces are "C:\a", "bin" and "D:\b", and the result is "C:\a;D:\b".
  // After the last piece start is one past the size, which ends the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(L';', start);
    if (end == std::wstring_view::npos) end = folders.size();
    const std::wstring_view folder = folders.substr(start, end - start);
    // The slash after the colon is required, since "C:bin" depends on the current folder of drive
    // C.
    const bool drive =
        folder.size() >= 3 &&
        ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
        folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool unc = folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\';
    if (drive || unc) {
      if (!kept.empty()) kept += L';';
      kept += folder;
    }
    start = end + 1;
  }
  return kept;
}

// The program to start. A bare name is looked up only in the absolute folders of PATH (with
// ".exe" added when it has no extension): the system's own search would try the current
// folder too, and whoever can write there could put a program of that name in it.
Result<std::optional<std::wstring>> program_to_start(const std::string& program) {
  // A name with a path or drive in it is not searched for; the empty optional makes start_process
  // leave the choice to the command line.
  if (program.find_first_of("\\/:") != std::string::npos) return std::nullopt;
  // The first call counts the terminating null and the second does not: for "C:\a" they return 5
  // and 4. A second result that is not smaller means PATH changed in between.
  const DWORD path_size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (path_size == 0) return fail(os_error(ERROR_FILE_NOT_FOUND));
  std::wstring folders(path_size, L'\0');
  const DWORD path_length = GetEnvironmentVariableW(L"PATH", folders.data(), path_size);
  if (path_length == 0 || path_length >= path_size) return fail(os_error(ERROR_FILE_NOT_FOUND));
  folders.resize(path_length);
  folders = absolute_folders(folders);
  if (folders.empty()) return fail(os_error(ERROR_FILE_NOT_FOUND));
  const std::wstring name = win32::wide(program);
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = SearchPathW(folders.c_str(), name.c_str(), L".exe",
                                     static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (length == 0) return fail(os_error(ERROR_FILE_NOT_FOUND));
    if (length < found.size()) {
      found.resize(length);
      return found;
    }
    // When the buffer is too small, SearchPathW returns the size needed including the null. A path
    // of 300 characters gives 301 on the first round, and the second returns 300, which fits.
    found.resize(length);
  }
}

// The null device, opened as an inheritable handle for a child's standard stream.
Result<OwnedHandle> open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handle = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error());
  return own(handle);
}

// An inheritable copy of a handle, so that the original keeps its own flags.
Result<OwnedHandle> inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return fail(last_os_error());
  }
  return own(copy);
}

// PROC_THREAD_ATTRIBUTE_HANDLE_LIST over the given handles: the child inherits exactly
// these, whatever other inheritable handles the program holds.
class HandleListAttribute {
 public:
  Result<void> build(std::vector<HANDLE> handles) {
    // The attribute list keeps a pointer to this array and does not copy it, so the handles have
    // to live as long as the list.
    handles_ = std::move(handles);
    SIZE_T size = 0;
    // This call is expected to fail; it only reports the number of bytes to allocate.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return fail(last_os_error());
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return fail(last_os_error());
    initialized_ = true;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(last_os_error());
    }
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }
  // The flag is set only after the list was initialized, so an object whose build failed early has
  // nothing to delete.
  ~HandleListAttribute() {
    if (initialized_) DeleteProcThreadAttributeList(list());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

}  // namespace

void KernelHandleTraits::close(intptr_t value) { CloseHandle(as_handle(value)); }

// Empties an existing file. The share flags let others read, write or delete it while it is open.
Result<OutputFile> OutputFile::create(const std::string& path) {
  HANDLE handle = CreateFileW(win32::wide(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error());
  return OutputFile(own(handle));
}

Result<size_t> PipeReader::read(std::span<uint8_t> buffer) {
  // An empty buffer gives 0 as well, which a caller cannot tell from the end of the stream.
  if (buffer.empty()) return 0;
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(as_handle(handle_.get()), buffer.data(), wanted, &got, nullptr)) {
    const DWORD code = GetLastError();
    // Every write end is closed: the end of the stream.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    return fail(os_error(code));
  }
  return static_cast<size_t>(got);
}

// The child gets exit code 1. TerminateProcess only requests the end, so call wait to know that
// the process is gone.
Result<void> ChildProcess::kill() {
  if (!valid()) return fail(os_error(ERROR_INVALID_HANDLE));
  if (!TerminateProcess(as_handle(process_), 1)) return fail(last_os_error());
  return {};
}

// Blocks without a time limit. The handle stays open, so a second call returns the same code
// again.
Result<uint32_t> ChildProcess::wait() {
  if (!valid()) return fail(os_error(ERROR_INVALID_HANDLE));
  if (WaitForSingleObject(as_handle(process_), INFINITE) == WAIT_FAILED) {
    return fail(last_os_error());
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(as_handle(process_), &code)) return fail(last_os_error());
  waited_ = true;
  return static_cast<uint32_t>(code);
}

// Releases the handles without ending the process. Resetting them makes a second close do nothing.
void ChildProcess::close() {
  if (thread_ != KernelHandleTraits::invalid()) CloseHandle(as_handle(thread_));
  if (process_ != KernelHandleTraits::invalid()) CloseHandle(as_handle(process_));
  thread_ = KernelHandleTraits::invalid();
  process_ = KernelHandleTraits::invalid();
  waited_ = false;
}

namespace win32 {

Result<StartedProcess> start_suspended(const ProcessCommand& command,
                                       const OutputFile* error_output, const JobObject* job) {
  auto input = open_null_device(GENERIC_READ);
  if (!input) return fail(input.error());

  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, PIPE_BUFFER_BYTES)) return fail(last_os_error());
  OwnedHandle pipe_read = own(read_end);
  OwnedHandle pipe_write = own(write_end);
  if (!SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return fail(last_os_error());
  }

  auto errors = error_output != nullptr ? inheritable_copy(as_handle(error_output->native()))
                                        : open_null_device(GENERIC_WRITE);
  if (!errors) return fail(errors.error());

  HandleListAttribute attribute;
  if (auto built = attribute.build({as_handle(input->get()), write_end, as_handle(errors->get())});
      !built) {
    return fail(built.error());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = as_handle(input->get());
  startup.StartupInfo.hStdOutput = write_end;
  startup.StartupInfo.hStdError = as_handle(errors->get());
  startup.lpAttributeList = attribute.list();

  auto program = program_to_start(command.program);
  if (!program) return fail(program.error());
  std::wstring line = win32::wide(windows_command_line(command));
  PROCESS_INFORMATION info{};
  // Suspended, so that the child is in the job before its first instruction: a child that ran
  // before the assignment could outlive the program.
  if (!CreateProcessW(*program ? (*program)->c_str() : nullptr, line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr,
                      nullptr, &startup.StartupInfo, &info)) {
    return fail(last_os_error());
  }

  StartedProcess started;
  ProcessAccess::set(started.process, info.hProcess, info.hThread);
  if (job != nullptr) {
    if (auto assigned = job->assign(started.process); !assigned) {
      started.job_error = std::move(assigned.error());
    }
  }
  started.output = std::make_unique<PipeReader>(std::move(pipe_read));
  // The child's ends close here, so that the pipe ends when the child's copy does.
  return started;
}

Result<void> resume(StartedProcess& started) {
  if (ResumeThread(ProcessAccess::thread(started.process)) == static_cast<DWORD>(-1)) {
    Error error = last_os_error();
    // A child that cannot run is of no use; it is not left suspended.
    (void)started.process.kill();
    (void)started.process.wait();
    return fail(std::move(error));
  }
  return {};
}

HANDLE process_handle(const ChildProcess& child) { return ProcessAccess::process(child); }

}  // namespace win32

Result<StartedProcess> start_process(const ProcessCommand& command, const OutputFile* error_output,
                                     const JobObject* job) {
  auto started = win32::start_suspended(command, error_output, job);
  if (!started) return started;
  if (auto resumed = win32::resume(*started); !resumed) return fail(std::move(resumed.error()));
  return started;
}

Result<JobObject> JobObject::create_kill_on_close() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return fail(last_os_error());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // With this limit, Windows ends the processes in the job when its last handle closes.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    // The job is left open, unused; the run goes on without one.
    return fail(last_os_error());
  }
  return JobObject(own(job));
}

// Processes the child starts after this call join the job as well by default, so assign it soon
// after the start.
Result<void> JobObject::assign(const ChildProcess& process) const {
  if (!AssignProcessToJobObject(ProcessAccess::job(*this), ProcessAccess::process(process))) {
    return fail(last_os_error());
  }
  return {};
}

}  // namespace ovelt::platform

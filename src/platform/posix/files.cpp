#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/os_error.h"
#include "posix/fd.h"
#include "posix/hooks.h"

namespace ovelt::platform {
namespace {

using hooks::FileFault;
using posix::Fd;
using posix::repeat_interrupted;

Result<void> write_all(int fd, std::string_view bytes) {
  struct FdSink final : ByteSink {
    int descriptor;
    explicit FdSink(int open_fd) : descriptor(open_fd) {}
    Result<size_t> write(std::span<const uint8_t> chunk) override {
      const ssize_t n =
          repeat_interrupted([&] { return ::write(descriptor, chunk.data(), chunk.size()); });
      if (n < 0) return fail(last_os_error());
      return static_cast<size_t>(n);
    }
  } sink(fd);
  return platform::write_all(sink, bytes);
}

std::optional<FileFault> fault_of(const std::string& host) { return hooks::file_fault(host); }

Result<void> create_host_directories(const std::string& path) {
  if (path.empty()) return {};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return fail(os_error(EEXIST));
  }
  const std::string parent = parent_folder(path);
  if (!parent.empty() && parent != path) {
    if (auto made = create_host_directories(parent); !made) return made;
  }
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return fail(last_os_error());
  return {};
}

}  // namespace

Result<void> create_directories(const std::string& path) {
  return create_host_directories(hooks::host_path(path));
}

bool path_exists(const std::string& windows_or_host_path) {
  const std::string path = hooks::host_path(windows_or_host_path);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> read_file(const std::string& windows_or_host_path) {
  const std::string path = hooks::host_path(windows_or_host_path);
  if (const auto fault = fault_of(path);
      fault && (fault->read_error != 0 || fault->io_error != 0)) {
    return fail(os_error(fault->read_error != 0 ? fault->read_error : fault->io_error));
  }
  Fd fd(repeat_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) return fail(last_os_error());
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

namespace {

// An open file; with an I/O fault, reads fail once the fault's offset is reached.
class FileReader final : public ByteStream {
 public:
  FileReader(Fd fd, std::optional<FileFault> fault)
      : fd_(std::move(fd)), fault_(std::move(fault)) {}

  Result<size_t> read(std::span<uint8_t> buffer) override {
    size_t wanted = buffer.size();
    if (fault_ && fault_->io_error != 0) {
      if (position_ >= fault_->io_error_offset) return fail(os_error(fault_->io_error));
      wanted = std::min(wanted, fault_->io_error_offset - position_);
    }
    const ssize_t n = repeat_interrupted([&] { return ::read(fd_.get(), buffer.data(), wanted); });
    if (n < 0) return fail(last_os_error());
    position_ += static_cast<size_t>(n);
    return static_cast<size_t>(n);
  }

 private:
  Fd fd_;
  std::optional<FileFault> fault_;
  size_t position_ = 0;
};

}  // namespace

Result<std::unique_ptr<ByteStream>> open_existing_file(const std::string& windows_or_host_path) {
  const std::string path = hooks::host_path(windows_or_host_path);
  const auto fault = fault_of(path);
  if (fault && fault->read_error != 0) return fail(os_error(fault->read_error));
  Fd fd(repeat_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::unique_ptr<ByteStream>();
    return fail(last_os_error());
  }
  return std::unique_ptr<ByteStream>(std::make_unique<FileReader>(std::move(fd), fault));
}

Result<void> append_file(const std::string& windows_or_host_path, std::string_view bytes) {
  const std::string path = hooks::host_path(windows_or_host_path);
  if (const auto fault = fault_of(path); fault && fault->write_error != 0) {
    return fail(os_error(fault->write_error));
  }
  Fd fd(repeat_interrupted(
      [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); }));
  if (!fd.valid()) return fail(last_os_error());
  return write_all(fd.get(), bytes);
}

Result<std::vector<std::string>> list_folder(const std::string& windows_or_host_path) {
  const std::string path = hooks::host_path(windows_or_host_path);
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return fail(last_os_error());
  }
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return fail(last_os_error());
  return names;
}

Result<void> remove_file(const std::string& windows_or_host_path) {
  const std::string path = hooks::host_path(windows_or_host_path);
  if (::unlink(path.c_str()) != 0) return fail(last_os_error());
  return {};
}

Result<void> replace_file(const std::string& windows_or_host_path, std::string_view bytes,
                          FileAccess access) {
  const std::string path = hooks::host_path(windows_or_host_path);
  if (const auto fault = fault_of(path); fault && fault->write_error != 0) {
    return fail(os_error(fault->write_error));
  }
  static std::atomic<unsigned> sequence{0};
  const std::string temp =
      path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
  // Owner-only files get mode 0600 from their creation on; others keep the old file's mode.
  mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
  struct stat old {};
  const bool had_old = ::stat(path.c_str(), &old) == 0;
  {
    auto create = [&] {
      return repeat_interrupted(
          [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
    };
    Fd fd(create());
    // A file of this name is left by an earlier process that had this process id and was
    // killed while it wrote (no live process has this id, and this one never uses a name
    // twice): it goes, and the new file takes its place.
    if (!fd.valid() && errno == EEXIST && ::unlink(temp.c_str()) == 0) fd = Fd(create());
    if (!fd.valid()) return fail(last_os_error());
    auto written = write_all(fd.get(), bytes);
    if (written && access == FileAccess::Default && had_old &&
        ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
      written = fail(last_os_error());
    }
    if (written && repeat_interrupted([&] { return ::fsync(fd.get()); }) != 0)
      written = fail(last_os_error());
    if (!written) {
      ::unlink(temp.c_str());
      return written;
    }
  }
  // Where the Windows build calls ReplaceFileW (an existing file, its own access kept), a test
  // can make it stop in one of the states its reference gives.
  const auto fault = fault_of(path);
  if (fault && fault->replace_error != 0 && access == FileAccess::Default && had_old) {
    const uint32_t code = fault->replace_error;
    if (!replacement_left_in_temporary(code)) {
      ::unlink(temp.c_str());
      return fail(os_error(code));
    }
    if (code == UNABLE_TO_MOVE_REPLACEMENT_CODE) {
      ::unlink(path.c_str());
    } else {
      ::rename(path.c_str(), (path + ".replaced").c_str());
    }
    if (fault->move_error != 0) return fail(os_error(fault->move_error));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const auto error = last_os_error();
    ::unlink(temp.c_str());
    return fail(error);
  }
  const std::string folder = parent_folder(path);
  Fd dir(repeat_interrupted([&] {
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }));
  if (dir.valid()) repeat_interrupted([&] { return ::fsync(dir.get()); });
  return {};
}

}  // namespace ovelt::platform

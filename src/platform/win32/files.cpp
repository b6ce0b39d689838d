#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/os_error.h"
#include "platform/unique_handle.h"
#include "win32/wide.h"

namespace ovelt::platform {
namespace {

// Other processes may write, rename or delete a file while it is open here, so reading a log does
// not block the program that writes it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<void> write_all(HANDLE file, std::string_view bytes) {
  struct FileSink final : ByteSink {
    HANDLE handle;
    explicit FileSink(HANDLE open_file) : handle(open_file) {}
    Result<size_t> write(std::span<const uint8_t> chunk) override {
      const DWORD size = static_cast<DWORD>(std::min<size_t>(chunk.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle, chunk.data(), size, &written, nullptr)) return fail(last_os_error());
      return size_t{written};
    }
  } sink(file);
  return platform::write_all(sink, bytes);
}

// A security descriptor whose protected access list grants the current user alone.
class OwnerOnlySecurity {
 public:
  bool build() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    win32::UniqueHandle token_handle(token);
    DWORD size = 0;
    // This first call is meant to fail: it just reports how many bytes the user entry needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    user_.resize(size);
    if (!GetTokenInformation(token, TokenUser, user_.data(), size, &size)) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    // SidStart inside the entry is already the first DWORD of the SID, so one DWORD is subtracted.
    // For a 28-byte user SID that makes 8 + 12 - 4 + 28 = 44 bytes.
    const DWORD acl_size =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    acl_.resize(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION)) return false;
    if (!AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid)) return false;
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) return false;
    if (!SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) return false;
    // Without the protected flag the file would also inherit entries from its folder and so admit
    // others.
    if (!SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return false;
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
  }
  // Valid after build() has succeeded. The attributes point into this object and its list buffer,
  // so it must stay alive and in place until the file is created.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

struct FindTraits {
  using value_type = HANDLE;
  static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE handle) { FindClose(handle); }
};
using FindHandle = UniqueHandle<FindTraits>;

}  // namespace

// Works upward to the first existing folder, then creates downwards as the recursion returns: for
// a/b/c with a present, b is made before c. An empty path succeeds, and a file in the way fails
// with ERROR_ALREADY_EXISTS.
Result<void> create_directories(const std::string& path) {
  if (path.empty()) return {};
  const std::wstring wide_path = win32::wide(path);
  const DWORD attributes = GetFileAttributesW(wide_path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return fail(os_error(ERROR_ALREADY_EXISTS));
  }
  const std::string parent = parent_folder(path);
  // The comparison with path ends the recursion at a root that is its own parent.
  if (!parent.empty() && parent != path) {
    if (auto made = create_directories(parent); !made) return made;
  }
  if (!CreateDirectoryW(wide_path.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    // Another process may have created the folder since the check above, which serves just as
    // well.
    if (code == ERROR_ALREADY_EXISTS) return {};
    return fail(os_error(code));
  }
  return {};
}

// True for files and folders alike. Any failure to read the attributes, a denied one included,
// counts as absent.
bool path_exists(const std::string& path) {
  return GetFileAttributesW(win32::wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<std::string> read_file(const std::string& path) {
  win32::UniqueHandle file(CreateFileW(win32::wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(last_os_error());
  std::string content;
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      const DWORD code = GetLastError();
      // A pipe whose writer has closed reports an error instead of zero bytes; that is its end,
      // and the content so far is kept.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;
      return fail(os_error(code));
    }
    if (got == 0) break;
    content.append(buffer, got);
  }
  return content;
}

namespace {

class FileReader final : public ByteStream {
 public:
  explicit FileReader(win32::UniqueHandle file) : file_(std::move(file)) {}

  // Zero means the end of the file, but an empty buffer gives zero as well, so callers need to
  // pass room for at least one byte.
  Result<size_t> read(std::span<uint8_t> buffer) override {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file_.get(), buffer.data(), chunk, &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) return 0;
      return fail(os_error(code));
    }
    return got;
  }

 private:
  win32::UniqueHandle file_;
};

}  // namespace

// A missing file or folder is a success holding a null pointer, so callers test the result first
// and then the pointer.
Result<std::unique_ptr<ByteStream>> open_existing_file(const std::string& path) {
  win32::UniqueHandle file(CreateFileW(win32::wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return std::unique_ptr<ByteStream>();
    }
    return fail(os_error(code));
  }
  return std::unique_ptr<ByteStream>(std::make_unique<FileReader>(std::move(file)));
}

Result<void> append_file(const std::string& path, std::string_view bytes) {
  // With append access alone, the system puts each write at the current end of the file, even when
  // other processes append too.
  win32::UniqueHandle file(CreateFileW(win32::wide(path).c_str(), FILE_APPEND_DATA, kShareAll,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(last_os_error());
  return write_all(file.get(), bytes);
}

Result<void> replace_file(const std::string& path, std::string_view bytes, FileAccess access) {
  static std::atomic<unsigned> sequence{0};
  const std::wstring target = win32::wide(path);
  const std::wstring temp = win32::wide(path + ".tmp-" + std::to_string(GetCurrentProcessId()) +
                                        "-" + std::to_string(sequence++));
  OwnerOnlySecurity security;
  SECURITY_ATTRIBUTES* attributes = nullptr;
  if (access == FileAccess::OwnerOnly) {
    if (!security.build()) return fail(last_os_error());
    attributes = security.attributes();
  }
  {
    auto create = [&] {
      return win32::UniqueHandle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    win32::UniqueHandle file = create();
    // A file of this name is left by an earlier process that had this process id and was
    // ended while it wrote (no live process has this id, and this one never uses a name
    // twice): it goes, and the new file takes its place. Deleting it rather than writing over
    // it keeps the new file's own access list.
    if (!file.valid() && GetLastError() == ERROR_FILE_EXISTS && DeleteFileW(temp.c_str())) {
      file = create();
    }
    if (!file.valid()) return fail(last_os_error());
    auto written = write_all(file.get(), bytes);
    if (written && !FlushFileBuffers(file.get())) written = fail(last_os_error());
    if (!written) {
      file.reset();
      DeleteFileW(temp.c_str());
      return written;
    }
  }
  // An existing file keeps its own access list and attributes (ReplaceFileW), except where
  // the new file must carry the owner-only list it was made with.
  BOOL moved = FALSE;
  if (access == FileAccess::Default &&
      GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    moved = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr);
  } else {
    moved = MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!moved) {
    const DWORD code = GetLastError();
    if (replacement_left_in_temporary(code)) {
      // The old file is gone from its name and the new content is only in the temporary file
      // (ReplaceFileW's reference): the move is completed, or the temporary file stays.
      if (MoveFileExW(temp.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return {};
      }
      return fail(last_os_error());
    }
    // Both files keep their names: the old content is whole.
    DeleteFileW(temp.c_str());
    return fail(os_error(code));
  }
  return {};
}

Result<std::vector<std::string>> list_folder(const std::string& path) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = win32::wide(join_path(path, "*"));
  const FindHandle search(FindFirstFileW(pattern.c_str(), &found));
  if (!search.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return std::vector<std::string>{};
    }
    return fail(os_error(code));
  }
  std::vector<std::string> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::narrow(name));
  } while (FindNextFileW(search.get(), &found));
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES) return fail(os_error(code));
  return names;
}

Result<void> remove_file(const std::string& path) {
  if (!DeleteFileW(win32::wide(path).c_str())) return fail(last_os_error());
  return {};
}

}  // namespace ovelt::platform

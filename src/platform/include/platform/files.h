// Files and folders, by UTF-8 path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/error.h"

namespace ovelt::platform {

// The folder separator of this build's paths.
#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// dir joined with name as one more component; an empty dir gives name alone (relative path).
std::string join_path(std::string_view dir, std::string_view name);

// The folder part of a path, or nothing ("") when it has none.
std::string parent_folder(std::string_view path);

// Creates the folder and every missing folder above it; an existing folder is fine.
Result<void> create_directories(const std::string& path);

// Whether the path's attributes can be read (a folder counts).
bool path_exists(const std::string& path);

// The whole file as bytes.
Result<std::string> read_file(const std::string& path);

// Opens an existing file for reading (CreateFileW with GENERIC_READ, every sharing mode and
// OPEN_EXISTING), to be read piece by piece (ReadFile). A null stream when the file is not
// there (no such file, or no such folder on its path); any other failure, such as no access
// or a sharing violation, is an error.
Result<std::unique_ptr<ByteStream>> open_existing_file(const std::string& path);

// Appends to the file, creating it when missing; other handles may read, write and delete it
// meanwhile.
Result<void> append_file(const std::string& path, std::string_view bytes);

// The names of the files and folders in the folder ("." and ".." left out), in no order; none
// when the folder is not there.
Result<std::vector<std::string>> list_folder(const std::string& path);

// Deletes the file.
Result<void> remove_file(const std::string& path);

// The temporary file that replace_file writes first is "<target>.tmp-<process id>-<count>":
// the target's name when the name is such a file's, else nothing.
std::optional<std::string_view> replacement_target_name(std::string_view name);

// ReplaceFileW's failures after which the replaced file no longer exists under its name
// (1176) or still exists under another (1177) while the new content is only in the
// temporary file: replace_file then completes the move instead of deleting that file.
inline constexpr uint32_t UNABLE_TO_MOVE_REPLACEMENT_CODE = 1176;
inline constexpr uint32_t UNABLE_TO_MOVE_REPLACEMENT_2_CODE = 1177;
inline bool replacement_left_in_temporary(uint32_t code) {
  return code == UNABLE_TO_MOVE_REPLACEMENT_CODE || code == UNABLE_TO_MOVE_REPLACEMENT_2_CODE;
}

// Who may open a file that replace_file writes.
enum class FileAccess { Default, OwnerOnly };

// Writes the bytes to a new file beside the target and moves it over the target in one step,
// so that a crash or a full disk leaves either the old or the new content, never a part. When
// the move stops halfway (replacement_left_in_temporary), the temporary file is moved onto the
// target; when that fails too, the error is returned and the temporary file, the only copy of
// the new content, is kept.
Result<void> replace_file(const std::string& path, std::string_view bytes,
                          FileAccess access = FileAccess::Default);

}  // namespace ovelt::platform

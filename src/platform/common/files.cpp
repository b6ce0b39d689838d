/*
 * Joins and splits paths as plain text, without asking the file system whether they exist.
 */
#include "platform/files.h"

namespace ovelt::platform {
namespace {
bool is_separator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}
}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !is_separator(out.back())) out += PATH_SEPARATOR;
  out += name;
  return out;
}

std::string parent_folder(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1])) --end;
  if (end == 0) return {};
  // Keep a root ("/" or "C:\") whole; drop the separator otherwise.
  size_t keep = end - 1;
  // For "C:\a" end is 3 and keep 2, so the separator stays and "C:\" results; "dir/a" gives "dir".
  if (keep == 0 || (keep == 2 && path[1] == ':')) keep = end;
  return std::string(path.substr(0, keep));
}

}  // namespace ovelt::platform

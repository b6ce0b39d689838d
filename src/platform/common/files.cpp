#include "platform/files.h"

#include <algorithm>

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

std::optional<std::string_view> replacement_target_name(std::string_view name) {
  constexpr std::string_view MARK = ".tmp-";
  const size_t mark = name.rfind(MARK);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view rest = name.substr(mark + MARK.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto all_digits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1))) {
    return std::nullopt;
  }
  return name.substr(0, mark);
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

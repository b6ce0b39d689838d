#include "platform/window.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "desktop_windows_state.h"
#include "posix/hooks.h"
#include "sim/sim.h"
#include "sim/sim_files.h"

namespace ovelt::sim {

std::string hex_name(std::string_view name) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

namespace {
std::string window_file(std::string_view title) {
  return state_dir() + "/windows/" + hex_name(title);
}
}  // namespace

void create_window(std::string_view title) {
  std::filesystem::create_directories(state_dir() + "/windows");
  std::ofstream(window_file(title), std::ios::trunc);
}

void destroy_window(std::string_view title) {
  std::error_code ignored;
  std::filesystem::remove(window_file(title), ignored);
}

std::vector<std::string> window_operations(std::string_view title) {
  std::vector<std::string> operations;
  std::ifstream in(window_file(title));
  for (std::string line; std::getline(in, line);) operations.push_back(line);
  return operations;
}

}  // namespace ovelt::sim

namespace ovelt::platform::hooks {
void window_created(std::string_view title) { sim::create_window(title); }
void window_destroyed(std::string_view title) { sim::destroy_window(title); }
std::vector<std::string> window_operations(std::string_view title) {
  return sim::window_operations(title);
}
}  // namespace ovelt::platform::hooks

namespace ovelt::platform {
namespace {

// Handles of the simulated windows are their title's file; the list of titles is small.
std::mutex g_titles_lock;
// Never destroyed (as the other state of this process): detached threads may still use it while
// the process ends.
std::vector<std::string>& g_titles = *new std::vector<std::string>;

void record(WindowHandle window, std::string_view operation) {
  std::lock_guard lock(g_titles_lock);
  const auto& titles = g_titles;
  if (window == 0 || window > titles.size()) return;
  std::ofstream out(sim::state_dir() + "/windows/" + sim::hex_name(titles[window - 1]),
                    std::ios::app);
  out << operation << '\n';
}

}  // namespace

// Any class: a desktop window of that title stands above the program's own.
std::optional<WindowHandle> find_window_by_title(std::string_view title) {
  if (auto other = sim::detail::find_desktop_window(title)) return other;
  return find_program_window(title);
}

// The program's windows are the shell's (and those a test made with sim::create_window).
std::optional<WindowHandle> find_program_window(std::string_view title) {
  if (!std::filesystem::exists(sim::state_dir() + "/windows/" + sim::hex_name(title))) {
    return std::nullopt;
  }
  std::lock_guard lock(g_titles_lock);
  auto& titles = g_titles;
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i] == title) return i + 1;
  }
  titles.emplace_back(title);
  return titles.size();
}

void show_window(WindowHandle window, ShowCommand command) {
  if (sim::detail::show_desktop_window(window, static_cast<int>(command))) return;
  switch (command) {
    case ShowCommand::Hide: record(window, "hide"); break;
    case ShowCommand::Show: record(window, "show"); break;
    case ShowCommand::Restore: record(window, "restore"); break;
    case ShowCommand::ShowMaximized: record(window, "maximize"); break;
  }
}

void set_foreground_window(WindowHandle window) { record(window, "foreground"); }

}  // namespace ovelt::platform

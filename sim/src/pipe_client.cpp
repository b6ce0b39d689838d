#include "platform/pipe_client.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "desktop_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace ovelt::platform {
namespace {

constexpr std::string_view DRIVER_PIPE = "\\\\.\\pipe\\MTTVirtualDisplayPipe";
constexpr std::string_view DRIVER_SETTINGS = "C:\\VirtualDisplayDriver\\vdd_settings.xml";

// Bytes written so far on each open connection to the driver's pipe.
std::mutex g_pipes_lock;
// Never destroyed (as the other state of this process): detached threads may still use it while
// the process ends.
std::map<intptr_t, std::string>& g_pipes = *new std::map<intptr_t, std::string>;
intptr_t g_next_pipe = 1;

std::string reload_command() {
  std::string bytes;
  for (char c : std::string_view("RELOAD_DRIVER")) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// What the driver does with one connection's bytes once the client closes it.
void driver_receives(const std::string& bytes) {
  sim::detail::journal_pipe_message(bytes);
  if (bytes != reload_command()) return;
  const auto settings = read_file(std::string(DRIVER_SETTINGS));
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    auto& driver = desktop.driver;
    ++driver.reloads;
    // A settings file it cannot read leaves its modes as they were.
    if (!settings) return;
    driver.pending = sim::detail::modes_in_settings(*settings);
    driver.ready_at =
        (monotonic_now() + std::chrono::milliseconds(driver.delay_ms)).time_since_epoch().count();
  });
  // A zero delay offers the modes at the next look at the desktop.
}

// Whether the driver's pipe exists.
bool driver_listens(const sim::SimDesktop& desktop) {
  if (!desktop.driver.pipe) return false;
  for (const auto& d : desktop.displays) {
    if (sim::detail::is_driver_display(d)) return true;
  }
  return false;
}

}  // namespace

void PipeClientTraits::close(intptr_t handle) {
  std::string bytes;
  {
    std::lock_guard lock(g_pipes_lock);
    const auto it = g_pipes.find(handle);
    if (it == g_pipes.end()) return;
    bytes = std::move(it->second);
    g_pipes.erase(it);
  }
  driver_receives(bytes);
}

Result<size_t> PipeClient::write(std::string_view bytes) {
  uint32_t write_max = 0;
  uint32_t write_error = 0;
  sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
    write_max = desktop.driver.write_max;
    write_error = desktop.driver.write_error;
  });
  if (write_error != 0) return fail(os_error(write_error));
  const size_t taken = write_max == 0 ? bytes.size() : std::min<size_t>(write_max, bytes.size());
  std::lock_guard lock(g_pipes_lock);
  const auto it = g_pipes.find(handle_.get());
  if (it == g_pipes.end()) return fail(os_error(EBADF));
  it->second.append(bytes.substr(0, taken));
  return taken;
}

Result<PipeClient> open_pipe_client(std::string_view path) {
  bool listening = false;
  bool busy = false;
  if (path == DRIVER_PIPE) {
    sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
      listening = driver_listens(desktop);
      if (listening && desktop.driver.busy_opens > 0) {
        --desktop.driver.busy_opens;
        busy = true;
      }
    });
  }
  if (busy) return fail(os_error(EBUSY));
  if (!listening) return fail(os_error(ENOENT));
  std::lock_guard lock(g_pipes_lock);
  const intptr_t handle = g_next_pipe++;
  g_pipes[handle] = std::string();
  return PipeClient(handle);
}

bool is_pipe_busy(const Error& error) { return error.code == EBUSY; }

Result<void> wait_named_pipe(std::string_view path, std::chrono::milliseconds /*timeout*/) {
  bool listening = false;
  if (path == DRIVER_PIPE) {
    sim::detail::with_desktop([&](sim::SimDesktop& desktop) {
      listening = driver_listens(desktop);
      if (listening) ++desktop.driver.pipe_waits;
    });
  }
  // The driver frees an instance at once.
  if (!listening) return fail(os_error(ENOENT));
  return {};
}

}  // namespace ovelt::platform

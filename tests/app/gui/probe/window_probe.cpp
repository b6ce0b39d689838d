// The real window with a scripted connection thread, for the tests that drive it under an X
// server: `pair OUT` shows the pairing-code screen and writes each command the window sends to
// OUT; `show STATUS SECONDS` shows one status (disconnected, failed, failed-long, streaming,
// streaming-greek) and after SECONDS prints the frames drawn. In the
// Windows build `query`, `hide` and `minimize` look at or change the window titled "Ovelt", and
// `device-loss` makes one present fail as a lost device would and prints the frames drawn.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "main/create_app.h"
#include "main/startup.h"
#include "platform/system.h"
#ifdef _WIN32
#include <dxgi.h>
#include <windows.h>

#include "win32/gui_shell_win32.h"
#endif

namespace ovelt::app {
namespace {

std::string g_out;
std::string g_status;
double g_seconds = 0;
std::atomic<uint64_t> g_frames{0};

// Counts the frames the toolkit draws.
struct CountingApp final : toolkit::WindowContent {
  explicit CountingApp(App inner) : app(std::move(inner)) {}
  void draw_frame(toolkit::Column& window) override {
    ++g_frames;
    app.draw_frame(window);
  }
  App app;
};

void write_line(const std::string& line) {
  std::ofstream out(g_out, std::ios::app | std::ios::binary);
  out << line << '\n';
}

void pairing(CommandReceiver commands, Config, std::shared_ptr<SharedState> shared) {
  publish_status(*shared, status::PairCode{false, 1, "Tab S9"});
  while (auto command = commands.receive()) {
    if (const auto* code = std::get_if<window_command::Code>(&*command)) {
      write_line("Code " + std::string(code->digits.begin(), code->digits.end()));
      publish_status(*shared, status::PairFailed{"probe"});
    } else if (std::holds_alternative<window_command::TryAgain>(*command)) {
      write_line("TryAgain");
    } else {
      write_line("Cancel");
    }
  }
}

void one_status(CommandReceiver, Config, std::shared_ptr<SharedState> shared) {
  if (g_status == "disconnected") {
    publish_status(*shared, status::Disconnected{});
  } else if (g_status == "failed") {
    publish_status(*shared, status::Failed{"probe"});
  } else if (g_status == "streaming") {
    publish_status(*shared, status::Streaming{1920, 1200, "Tab S9"});
  } else if (g_status == "streaming-greek") {
    publish_status(*shared, status::Streaming{1920, 1200, "Ταμπλέτα Ωμέγα"});
  } else if (g_status == "failed-long") {
    std::string message;
    for (int i = 0; i < 40; ++i) message += "Erişim engellendi, yeniden deneyin. ";
    publish_status(*shared, status::Failed{message});
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(g_seconds));
  std::printf("frames %llu\n", static_cast<unsigned long long>(g_frames.load()));
  std::fflush(stdout);
  platform::exit_process(0);
}

#ifdef _WIN32
// The renderer's device lost once: the frames drawn before, and the frames drawn after it was
// made again (the window loop would have ended had it not been).
void device_loss(CommandReceiver, Config, std::shared_ptr<SharedState> shared) {
  publish_status(*shared, status::Disconnected{});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const uint64_t before = g_frames.load();
  platform::win32::fail_next_present(DXGI_ERROR_DEVICE_REMOVED);
  publish_status(*shared, status::Failed{"probe"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  publish_status(*shared, status::Disconnected{});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::printf("device-loss frames %llu then %llu\n", static_cast<unsigned long long>(before),
              static_cast<unsigned long long>(g_frames.load()));
  std::fflush(stdout);
  platform::exit_process(0);
}
#endif

int run(ConnectionEntry entry) {
  const std::vector<std::string> args{"probe"};
  auto ran = toolkit::run_window_loop(
      main_window_options(), WINDOW_CLEAR_RGBA, [&](toolkit::Context& ctx) {
        return std::make_unique<CountingApp>(create_app(ctx, false, read_config(args), entry));
      });
  if (!ran) std::fprintf(stderr, "no window: %s\n", ran.error().text.c_str());
  return ran ? 0 : 1;
}

#ifdef _WIN32
int window_query(const std::string& what) {
  HWND window = FindWindowW(nullptr, L"Ovelt");
  if (window == nullptr) {
    std::printf("none\n");
    return 1;
  }
  if (what == "hide") {
    ShowWindow(window, SW_HIDE);
    return 0;
  }
  if (what == "minimize") {
    ShowWindow(window, SW_MINIMIZE);
    return 0;
  }
  RECT client{};
  GetClientRect(window, &client);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  std::printf("client %ldx%ld resizable %d maximize %d visible %d iconic %d\n",
              client.right - client.left, client.bottom - client.top,
              (style & WS_THICKFRAME) != 0 ? 1 : 0, (style & WS_MAXIMIZEBOX) != 0 ? 1 : 0,
              IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0);
  return 0;
}
#endif

}  // namespace
}  // namespace ovelt::app

int main(int argc, char** argv) {
  using namespace ovelt::app;
  const std::string mode = argc > 1 ? argv[1] : "";
  (void)ovelt::platform::set_per_monitor_dpi_awareness_v2();
  if (mode == "pair" && argc > 2) {
    g_out = argv[2];
    return run(&pairing);
  }
  if (mode == "show" && argc > 3) {
    g_status = argv[2];
    g_seconds = std::atof(argv[3]);
    return run(&one_status);
  }
#ifdef _WIN32
  if (mode == "query" || mode == "hide" || mode == "minimize") return window_query(mode);
  if (mode == "device-loss") return run(&device_loss);
#endif
  std::fprintf(stderr, "usage: ovelt-window-probe pair OUT | show STATUS SECONDS | query\n");
  return 2;
}

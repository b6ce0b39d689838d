/*
 * Builds the window side of the program and starts the connection thread beside it. The two sides
 * share one SharedState, which carries the status to the window, and a channel that carries the
 * window's commands back. create_app runs inside the window loop's callback, because the fonts and
 * the repaint signal come from that loop's context. An unreadable command line or a thread that
 * does not start becomes a Failed status, so an App is returned either way.
 */
#include "main/create_app.h"

#include "gui/fonts.h"
#include "gui/icon.h"
#include "gui/tray.h"
#include "log/log.h"
#include "main/connection.h"
#include "main/startup.h"
#include "platform/thread.h"
#include "texts/texts.h"
#include "util/channel.h"

namespace ovelt::app {
namespace {

constexpr float kInnerWidth = 460;
constexpr float kInnerHeight = 360;
constexpr std::string_view kWindowNotMade = "pencere açılamadı: {}";

// The GUI context as the connection thread reaches it.
class WindowGui final : public GuiHandle {
 public:
  explicit WindowGui(std::shared_ptr<toolkit::RepaintSignal> signal) : signal_(std::move(signal)) {}
  void request_repaint() override { signal_->request(); }
  void show_window() override { show_existing_window(); }

 private:
  std::shared_ptr<toolkit::RepaintSignal> signal_;
};

}  // namespace

App create_app(toolkit::Context& ctx, bool background, Result<Config> config,
               ConnectionEntry connection) {
  install_fonts(ctx);
  auto shared = std::make_shared<SharedState>();
  // Set before the thread starts, since publish_status reads gui without taking the status lock.
  shared->gui = std::make_shared<WindowGui>(ctx.repaint_signal());
  auto [sender, receiver] = base::make_channel<WindowCommand>();

  if (!config) {
    publish_status(*shared, status::Failed{config.error().text});
  } else {
    // Unnamed, default stack, detached at once: nobody ever waits for it.
    auto started = platform::start_detached_thread([connection, commands = std::move(receiver),
                                                    settings = std::move(*config),
                                                    thread_shared = shared]() mutable {
      connection(std::move(commands), std::move(settings), std::move(thread_shared));
    });
    if (!started) {
      // Without the thread nothing would ever change on the screen: say so.
      Status failed = status::Failed{"bağlantı iş parçacığı açılamadı: " + started.error().text};
      // status_log_line gives a text for each Failed, so the optional is never empty here. Logging
      // comes first because the next line moves the status away.
      base::log_line(*status_log_line(failed));
      publish_status(*shared, std::move(failed));
    }
  }

  return new_app(std::move(shared), std::move(sender), build_tray(), background);
}

platform::WindowOptions main_window_options() {
  platform::WindowOptions options;
  options.title = std::string(WINDOW_TITLE);
  options.inner_width = kInnerWidth;
  options.inner_height = kInnerHeight;
  options.resizable = false;
  options.maximize_button = false;
  AppIcon icon = app_icon();
  options.icon = platform::WindowIcon{std::move(icon.pixels), icon.width, icon.height};
  return options;
}

bool run_window(const run_mode::Window& window, ConnectionEntry connection) {
  const auto ran = toolkit::run_window_loop(
      main_window_options(), WINDOW_CLEAR_RGBA, [&](toolkit::Context& ctx) {
        // window is const, so its config is copied into the call. The captured references stay
        // valid because the loop runs inside run_window.
        return std::make_unique<App>(create_app(ctx, window.background, window.config, connection));
      });
  // The program then ends as after a closed window; the log says why there was none.
  if (!ran) base::log_line(base::fill(kWindowNotMade, ran.error().text));
  return ran.has_value();
}

}  // namespace ovelt::app

#include "gui/app.h"

#include "gui/screens.h"
#include "log/log.h"
#include "main/startup.h"

namespace ovelt::app {

using toolkit::Column;

App::App(CommandSender sender, std::shared_ptr<SharedState> state)
    : commands(std::move(sender)), shared(std::move(state)), end_program(&exit_program) {}

void App::draw_frame(Column& window) { update_window(*this, window); }

App new_app(std::shared_ptr<SharedState> shared, CommandSender commands,
            std::optional<TrayHandles> tray, bool background) {
  App app(std::move(commands), std::move(shared));
  // With no tray there would be no icon to bring the window back, so the background flag alone
  // leaves it visible.
  app.start_hidden = background && tray.has_value();
  app.tray = std::move(tray);
  app.fps_sample_time = platform::monotonic_now();
  return app;
}

bool close_requested(const toolkit::Context& ctx) { return ctx.close_requested(); }

double read_input_time(const toolkit::Context& ctx) { return ctx.input_time(); }

void update_window(App& app, Column& window) {
  toolkit::Context& ctx = window.context();
  if (!app.first_frame_drawn) {
    app.first_frame_drawn = true;
    base::log_line("pencere çizildi");
    ctx.request_repaint();
  } else if (app.start_hidden && !ctx.repeating_layout()) {
    app.start_hidden = false;
    hide_window();
  }

  if (app.tray && close_requested(ctx)) {
    ctx.cancel_close();
    hide_window();
  }

  const Status status = copy_status(*app.shared);
  window.add_frame(toolkit::Frame{32, COLOR_BACKGROUND},
                   [&](Column& body) { draw_window_body(status, app, body); });
}

void draw_window_body(const Status& status, App& app, Column& body) {
  body.set_min_size(body.available_size());
  centered_scope(body, status, app);
}

void centered_scope(Column& body, const Status& status, App& app) {
  body.add_column(toolkit::Align::Center,
                  [&](Column& column) { draw_status_screen(status, app, column); });
}

}  // namespace ovelt::app

/*
 * Builds the window's application object and runs its frames. Each frame goes from App::update to
 * update_window, which settles hiding and closing first, then hands one copy of the shared status
 * down through the layout helpers to draw_status_screen. The flags in App carry the start-up
 * sequence from one frame to the next.
 */
#include "gui/app.h"

#include "gui/screens.h"
#include "log/log.h"
#include "main/startup.h"

namespace ovelt::app {

using toolkit::Align;
using toolkit::Layout;
using toolkit::Ui;

App::App(CommandSender sender, std::shared_ptr<SharedState> state)
    : commands(std::move(sender)), shared(std::move(state)), end_program(&exit_program) {}

void App::update(Ui& root) { update_window(*this, root); }

// Never seen: the frame's fill covers the whole window.
std::array<float, 4> App::clear_color() const {
  return {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f};
}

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

void update_window(App& app, Ui& ui) {
  toolkit::Context& ctx = ui.ctx();
  // A hidden start takes two frames: the first draws and asks for a repaint, the second clears
  // start_hidden and hides the window. Clearing the flag keeps later frames from hiding it again.
  if (!app.first_frame_drawn) {
    app.first_frame_drawn = true;
    base::log_line("pencere çizildi");
    ctx.request_repaint();
  } else if (app.start_hidden) {
    app.start_hidden = false;
    hide_window();
  }

  // Without a tray the close request is left standing.
  if (app.tray && close_requested(ctx)) {
    ctx.cancel_close();
    hide_window();
  }

  const Status status = copy_status(*app.shared);
  Ui::Frame frame;
  frame.inner_margin = 32;
  frame.fill = COLOR_BACKGROUND;
  ui.frame(frame, [&](Ui& inner) { draw_window_body(status, app, inner); });
}

void draw_window_body(const Status& status, App& app, Ui& ui) {
  // Claiming all the available space makes the centring apply to the whole window, not just to the
  // content's own size.
  ui.set_min_size(ui.available_size());
  centered_scope(ui, Layout::top_down(Align::Center).with_main_align(Align::Center), status, app);
}

void centered_scope(Ui& ui, const Layout& layout, const Status& status, App& app) {
  ui.scope_with_layout(layout, [&](Ui& column) { draw_status_screen(status, app, column); });
}

}  // namespace ovelt::app

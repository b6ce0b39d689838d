// Wiring the program together when the window exists: fonts, the shared status, the window's
// command channel, the command line, the connection thread, the tray and the window's App.
#pragma once

#include "gui/app.h"
#include "main/command_line.h"
#include "main/connection.h"
#include "platform/gui_shell.h"
#include "toolkit/run.h"

namespace ovelt::app {

// The connection thread's body; the tests give their own.
using ConnectionEntry = void (*)(CommandReceiver, Config, std::shared_ptr<SharedState>);

// `config` is the command line as read for the window; `ctx` is the window's context, whose
// fonts are installed and whose repaint signal the connection thread gets. Always gives an App:
// a bad command line shows Failed with its message and starts no connection thread.
App create_app(toolkit::Context& ctx, bool background, Result<Config> config,
               ConnectionEntry connection = &connection_thread_entry);

// The window: title "Ovelt", 460 x 360 inside, fixed size, no maximize button, the icon.
platform::WindowOptions main_window_options();

// The application's part of main: the window loop until the window goes away. A window that
// cannot be made is logged and gives false; the caller ends the program either way.
bool run_window(const run_mode::Window& window,
                ConnectionEntry connection = &connection_thread_entry);

}  // namespace ovelt::app

/*
 * Checks how the window's App is put together and what the connection thread is handed at its
 * start. In place of the real connection loop, create_app gets a function that stores its
 * arguments in a global and wakes the test, which then compares them with the App's own ends.
 * new_app is tested apart from it with a simulated tray, and the window's options are checked as
 * plain values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/gui/window_fixture.h"
#include "main/create_app.h"

namespace ovelt {
namespace {

using namespace ovelt::app;

// Filled on the connection thread and read by the test, under the lock. The config doubles as the
// sign that the thread has started: it is empty until then.
struct Started {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<Config> config;
  std::optional<CommandReceiver> commands;
  std::shared_ptr<SharedState> shared;
};
Started g_started;

void keep_what_it_was_given(CommandReceiver commands, Config config,
                            std::shared_ptr<SharedState> shared) {
  // The lock is held until all three values are stored, so a waiter that sees the config also
  // finds the receiver and the shared state.
  std::lock_guard guard(g_started.lock);
  g_started.config = std::move(config);
  g_started.commands.emplace(std::move(commands));
  g_started.shared = std::move(shared);
  g_started.changed.notify_all();
}

TEST(CreateApp, AGoodCommandLineStartsTheConnectionThreadWithItsConfig) {
  toolkit::Context ctx;
  // An option that takes a value takes the next word whatever it looks like: "--ip" becomes the
  // bitrate, and the ip option stays unset. "+8x+6" reads as 8 by 6, signs included.
  App app =
      create_app(ctx, true, read_config({"ovelt", "--bit-hizi", "--ip", "--cozunurluk", "+8x+6"}),
                 &keep_what_it_was_given);
  std::unique_lock guard(g_started.lock);
  // The predicate covers a thread that stored its values before this wait began, when the
  // notification has already gone by.
  ASSERT_TRUE(g_started.changed.wait_for(guard, std::chrono::seconds(10),
                                         [] { return g_started.config.has_value(); }));
  EXPECT_EQ(g_started.config->bitrate, "--ip");
  EXPECT_FALSE(g_started.config->ip);
  EXPECT_EQ(g_started.config->resolution, (Resolution{8, 6}));
  // The thread shares the window's state and receives its commands.
  EXPECT_EQ(g_started.shared, app.shared);
  EXPECT_TRUE(app.commands.send(window_command::Cancel{}));
  auto got = g_started.commands->receive_for(std::chrono::seconds(1));
  ASSERT_EQ(got.status, base::ReceiveStatus::Value);
  EXPECT_TRUE(std::holds_alternative<window_command::Cancel>(*got.value));
  // The App as made: Searching, an empty code; with the background flag it hides at its second
  // frame only when the tray icon could be made (the simulated tray, not Wine's headless
  // prefix).
  EXPECT_TRUE(std::holds_alternative<status::Searching>(copy_status(*app.shared)));
  EXPECT_EQ(app.typed_code, "");
  EXPECT_EQ(app.start_hidden, app.tray.has_value());
  EXPECT_EQ(app.seen_attempt, 0u);
  EXPECT_FALSE(app.first_frame_drawn);
  // Its repaint handle reaches the context from any thread.
  ctx.repaint_signal()->take();
  // The take() before this clears any earlier request, so the one found next comes from this call.
  app.shared->gui->request_repaint();
  EXPECT_TRUE(ctx.repaint_signal()->take());
}

TEST(NewApp, StartsHiddenOnlyWithTheBackgroundFlagAndATray) {
  testkit::FakeTray tray;
  struct Case {
    bool background;
    bool with_tray;
    bool hidden;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                       Case{false, false, false}}) {
    // A fresh channel for each case, since new_app takes the sender over.
    auto [sender, receiver] = base::make_channel<WindowCommand>();
    std::optional<TrayHandles> handles;
    if (c.with_tray) handles = tray.handles();
    const App app = new_app(std::make_shared<SharedState>(), std::move(sender), std::move(handles),
                            c.background);
    EXPECT_EQ(app.start_hidden, c.hidden) << c.background << c.with_tray;
    EXPECT_EQ(app.tray.has_value(), c.with_tray);
    EXPECT_EQ(app.shown_fps, 0.0);
    EXPECT_EQ(app.fps_sample_frames, 0u);
    // The sample time is taken inside new_app, before this second reading; the two may be equal on
    // a coarse clock.
    EXPECT_LE(app.fps_sample_time, platform::monotonic_now());
  }
}

TEST(MainWindowOptions, FixedSizeWithoutMaximizeAndTheIcon) {
  const auto options = main_window_options();
  EXPECT_EQ(options.title, "Ovelt");
  EXPECT_EQ(options.inner_width, 460);
  EXPECT_EQ(options.inner_height, 360);
  EXPECT_FALSE(options.resizable);
  EXPECT_FALSE(options.maximize_button);
  // Must hold before the icon is dereferenced below.
  ASSERT_TRUE(options.icon);
  EXPECT_EQ(options.icon->width, 64u);
  EXPECT_EQ(options.icon->height, 64u);
  // Four bytes for each pixel: 64 x 64 x 4 = 16384.
  EXPECT_EQ(options.icon->rgba.size(), 16384u);
}

}  // namespace
}  // namespace ovelt

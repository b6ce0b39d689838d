// The window's App over a toolkit context without a screen, and readers of what a frame drew.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/screens.h"
#include "main/status.h"
#include "toolkit/harness.h"
#include "util/channel.h"

namespace ovelt::testkit {

using app::toolkit::Drawn;
using app::toolkit::DrawnButton;
using app::toolkit::DrawnCircle;
using app::toolkit::DrawnRect;
using app::toolkit::DrawnText;

// Tray handles without an icon in the notification area: the Connect to tablet item alone,
// whose mark the tests read.
struct FakeTray {
  platform::CheckMenuItem connect = platform::make_check_menu_item("Connect to tablet", true, true);
  app::TrayHandles handles() const { return app::TrayHandles{platform::TrayIcon{}, connect}; }
  bool mark() const { return platform::is_checked(connect); }
};

class WindowFixture {
 public:
  explicit WindowFixture(std::optional<app::TrayHandles> tray = std::nullopt,
                         bool background = false, float pixels_per_point = 1)
      : shared(std::make_shared<app::SharedState>()), harness({460, 360}, pixels_per_point) {
    auto [sender, receiver] = base::make_channel<app::WindowCommand>();
    commands.emplace(std::move(receiver));
    window.emplace(app::new_app(shared, std::move(sender), std::move(tray), background));
    window->end_program = [] {};
    install_ended_counter();
  }

  // Sets the status as the connection thread would, without showing any window.
  void show(app::Status status) {
    std::lock_guard guard(shared->status_lock);
    shared->status = std::move(status);
  }

  const std::vector<Drawn>& frame(app::toolkit::FrameInput input = {}) {
    return harness.frame(*window, std::move(input));
  }
  // Frames until the centred column has its place (its height is known from a frame before).
  const std::vector<Drawn>& settle(double time = 0) {
    frame({time, {}, false});
    return frame({time, {}, false});
  }
  const std::vector<Drawn>& click(app::toolkit::Vec2 at) { return harness.click(*window, at); }

  std::vector<DrawnText> texts() const {
    std::vector<DrawnText> out;
    for (const auto& d : harness.drawn()) {
      if (const auto* t = std::get_if<DrawnText>(&d)) out.push_back(*t);
    }
    return out;
  }
  std::vector<DrawnRect> rects() const {
    std::vector<DrawnRect> out;
    for (const auto& d : harness.drawn()) {
      if (const auto* r = std::get_if<DrawnRect>(&d)) out.push_back(*r);
    }
    return out;
  }
  std::vector<DrawnCircle> circles() const {
    std::vector<DrawnCircle> out;
    for (const auto& d : harness.drawn()) {
      if (const auto* c = std::get_if<DrawnCircle>(&d)) out.push_back(*c);
    }
    return out;
  }
  std::vector<DrawnButton> buttons() const {
    std::vector<DrawnButton> out;
    for (const auto& d : harness.drawn()) {
      if (const auto* b = std::get_if<DrawnButton>(&d)) out.push_back(*b);
    }
    return out;
  }
  std::optional<DrawnButton> button(const std::string& label) const {
    for (const auto& b : buttons()) {
      if (b.label == label) return b;
    }
    return std::nullopt;
  }
  std::optional<DrawnText> text(const std::string& wanted) const {
    for (const auto& t : texts()) {
      if (t.text == wanted) return t;
    }
    return std::nullopt;
  }
  // The texts of labels drawn, top to bottom, without the brand line.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& t : texts()) {
      if (t.text != "OVELT") out.push_back(t.text);
    }
    return out;
  }
  // The commands sent so far.
  std::vector<app::WindowCommand> sent() {
    std::vector<app::WindowCommand> out;
    for (;;) {
      auto got = commands->receive_for(std::chrono::nanoseconds::zero());
      if (got.status != base::ReceiveStatus::Value) break;
      out.push_back(std::move(*got.value));
    }
    return out;
  }

  static int ended;

  std::shared_ptr<app::SharedState> shared;
  std::optional<app::CommandReceiver> commands;
  app::toolkit::Harness harness;
  std::optional<app::App> window;

 private:
  void install_ended_counter() {
    ended = 0;
    window->end_program = [] { ++ended; };
  }
};

inline int WindowFixture::ended = 0;

inline app::toolkit::FrameInput typed(std::vector<platform::InputEvent> events, double time = 0) {
  return {time, std::move(events), false};
}
inline platform::InputEvent text_event(std::string text) {
  return platform::TextEvent{std::move(text)};
}
inline platform::InputEvent backspace(bool repeat = false) {
  return platform::KeyEvent{platform::Key::Backspace, true, repeat};
}
inline platform::InputEvent key_press(platform::Key key, bool shift = false) {
  return platform::KeyEvent{key, true, false, shift};
}

}  // namespace ovelt::testkit

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/test_env.h"
#include "texts/texts.h"
#include "window_fixture.h"

namespace ovelt {
namespace {

using namespace ovelt::app;
using base::TextId;
using testkit::WindowFixture;
using toolkit::Color32;
using toolkit::FontFamily;

struct Label {
  std::string text;
  float size;
  FontFamily family;
  Color32 color;
  bool button = false;
};

Label heading(std::string text) { return {std::move(text), 22, bold_family(), COLOR_HEADING}; }
Label body(std::string text, Color32 color) {
  return {std::move(text), 15, FontFamily::proportional(), color};
}

struct ScreenCase {
  const char* name;
  Status status;
  std::vector<Label> labels;  // after the header, top to bottom (button texts included)
  std::optional<std::chrono::nanoseconds> repaint;
};

std::vector<ScreenCase> screen_cases(const base::Texts& t) {
  using std::chrono::milliseconds;
  const auto tx = [&](TextId id) { return std::string(t[id]); };
  const auto button = [&](TextId id, Color32 color) {
    return Label{tx(id), 15, FontFamily::proportional(), color, true};
  };
  return {
      {"Searching",
       status::Searching{},
       {heading(tx(TextId::LookingForTablet)), body(tx(TextId::OpenTheApp), COLOR_BODY),
        body(tx(TextId::SameNetwork), COLOR_BODY)},
       milliseconds(33)},
      {"Searching with a note",
       status::Searching{"Ağ hatası"},
       {heading(tx(TextId::LookingForTablet)), body(tx(TextId::OpenTheApp), COLOR_BODY),
        body(tx(TextId::SameNetwork), COLOR_BODY), body("Ağ hatası", COLOR_DIM)},
       milliseconds(33)},
      {"PairFailed",
       status::PairFailed{"reason"},
       {heading(tx(TextId::PairingFailed)), body("reason", COLOR_BODY),
        button(TextId::TryAgain, COLOR_BACKGROUND)},
       std::nullopt},
      {"Connecting",
       status::Connecting{"Tab S9"},
       {heading(base::fill(t[TextId::Found], "Tab S9")), body(tx(TextId::Connecting), COLOR_BODY)},
       std::nullopt},
      {"Streaming",
       status::Streaming{1920, 1200, "Tab S9"},
       {heading(base::fill(t[TextId::IsYourSecondScreen], "Tab S9")),
        body("1920×1200 · 0 fps", COLOR_ACCENT), body(tx(TextId::AddedToTheRight), COLOR_BODY),
        body(tx(TextId::ClosingKeepsRunning), COLOR_DIM), button(TextId::Disconnect, COLOR_BODY)},
       std::chrono::seconds(1)},
      {"Disconnected",
       status::Disconnected{},
       {heading(tx(TextId::Disconnected)), body(tx(TextId::NotUsedAsSecondScreen), COLOR_BODY),
        button(TextId::ConnectToTablet, COLOR_BACKGROUND)},
       std::nullopt},
      {"Failed",
       status::Failed{"--ip bir değer bekliyor"},
       {heading(tx(TextId::SomethingWentWrong)), body("--ip bir değer bekliyor", COLOR_BODY),
        button(TextId::Close, COLOR_BACKGROUND)},
       std::nullopt},
  };
}

void expect_screens(const base::Texts& t) {
  for (const auto& c : screen_cases(t)) {
    SCOPED_TRACE(c.name);
    WindowFixture window;
    window.show(c.status);
    window.settle();
    const auto texts = window.texts();
    ASSERT_GE(texts.size(), 1u);
    // The header: the brand line, then the screen's labels in order.
    EXPECT_EQ(texts[0].text, "OVELT");
    EXPECT_EQ(texts[0].font, (toolkit::FontId{12, FontFamily::proportional()}));
    EXPECT_EQ(texts[0].color, COLOR_DIM);
    ASSERT_EQ(texts.size(), c.labels.size() + 1);
    float last_top = texts[0].rect.min.y;
    for (size_t i = 0; i < c.labels.size(); ++i) {
      const auto& drawn = texts[i + 1];
      EXPECT_EQ(drawn.text, c.labels[i].text);
      EXPECT_EQ(drawn.font, (toolkit::FontId{c.labels[i].size, c.labels[i].family})) << drawn.text;
      EXPECT_EQ(drawn.color, c.labels[i].color) << drawn.text;
      EXPECT_GT(drawn.rect.min.y, last_top) << drawn.text;
      // Every item is centred across the column.
      EXPECT_NEAR(drawn.rect.center().x, 230, 1) << drawn.text;
      last_top = drawn.rect.min.y;
    }
    // The buttons are recorded with their labels, in order, each text centred in its button.
    std::vector<std::string> button_labels;
    for (const auto& label : c.labels) {
      if (label.button) button_labels.push_back(label.text);
    }
    const auto buttons = window.buttons();
    ASSERT_EQ(buttons.size(), button_labels.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i].label, button_labels[i]);
      const auto label = window.text(buttons[i].label);
      ASSERT_TRUE(label) << buttons[i].label;
      EXPECT_NEAR(buttons[i].rect.center().x, label->rect.center().x, 0.01) << buttons[i].label;
      EXPECT_NEAR(buttons[i].rect.center().y, label->rect.center().y, 0.01) << buttons[i].label;
    }
    EXPECT_EQ(window.harness.ctx().repaint_delay(), c.repaint);
  }
}

// Each language is the process's choice, made once: each test runs in a process of its own.
TEST(StatusScreens, EnglishTexts) {
  testkit::ScopedEnv lang("OVELT_LANG", "en");
  if (&base::texts() != &base::ENGLISH_TEXTS) GTEST_SKIP() << "this process chose Turkish";
  expect_screens(base::ENGLISH_TEXTS);
}

TEST(StatusScreens, TurkishTexts) {
  testkit::ScopedEnv lang("OVELT_LANG", "tr");
  if (&base::texts() != &base::TURKISH_TEXTS) GTEST_SKIP() << "this process chose English";
  expect_screens(base::TURKISH_TEXTS);
}

TEST(StatusScreens, WindowFillCoversTheWholeWindowAndTheColumnIsCentred) {
  WindowFixture window;
  window.settle();
  const auto rects = window.rects();
  ASSERT_FALSE(rects.empty());
  const auto& fill = rects.back();  // painted under the content, drawn after it
  EXPECT_EQ(fill.rect, (toolkit::Rect{{0, 0}, {460, 360}}));
  EXPECT_EQ(fill.fill, COLOR_BACKGROUND);
  EXPECT_EQ(fill.rounding, 0);
  EXPECT_EQ(fill.stroke.width, 0);
  // The column's top and bottom margins are equal.
  const auto texts = window.texts();
  const float top = window.circles().at(0).center.y - 7;
  const float bottom = texts.back().rect.max.y;
  EXPECT_NEAR(top - 32, (360 - 32) - bottom, 1.0);
}

// A straight-alpha colour's premultiplied channels, rounded.
Color32 premultiplied(Color32 c) {
  const auto times_alpha = [&](uint8_t channel) {
    return static_cast<uint8_t>(std::lround(channel * c.a / 255.0));
  };
  return {times_alpha(c.r), times_alpha(c.g), times_alpha(c.b), c.a};
}

TEST(StatusDot, PulsesWhileSearchingAndIsSteadyOtherwise) {
  // Premultiplied 28, 68, 86, 89 at k = 0.35, drawn in straight alpha.
  const Color32 faded{80, 195, 246, 89};
  EXPECT_EQ(dot_color(0.35f), faded);
  EXPECT_EQ(premultiplied(dot_color(0.35f)), (Color32{28, 68, 86, 89}));
  EXPECT_EQ(dot_color(1.0f), COLOR_ACCENT);

  WindowFixture window;
  window.settle(0);
  ASSERT_EQ(window.circles().size(), 1u);
  EXPECT_EQ(window.circles()[0].radius, 6);
  EXPECT_EQ(window.circles()[0].fill, faded);       // sin(0) = 0: k = 0.35
  window.frame({std::numbers::pi / 5, {}, false});  // sin(pi / 2) = 1: k = 1
  EXPECT_EQ(window.circles()[0].fill, COLOR_ACCENT);
  // Its 14 x 14 area: the dot is in its middle, the brand line 4 below it.
  const auto brand = window.text("OVELT");
  ASSERT_TRUE(brand);
  EXPECT_NEAR(brand->rect.min.y - (window.circles()[0].center.y + 7), 4 + toolkit::ITEM_SPACING,
              0.01);

  window.show(status::Disconnected{});
  window.frame({0, {}, false});
  EXPECT_EQ(window.circles()[0].fill, COLOR_ACCENT);
}

TEST(FrameRate, SamplesOncePerWholeSecond) {
  WindowFixture window;
  App& app = *window.window;
  const auto start = app.fps_sample_time;
  using std::chrono::milliseconds;
  struct Step {
    milliseconds at;
    uint64_t frames_sent;
    double shown;
  };
  // The first sample covers everything since the App was made.
  const Step steps[] = {
      {milliseconds(999), 50, 0.0},  // under a second: nothing changes
      {milliseconds(2000), 60, 30.0},  {milliseconds(2500), 90, 30.0},
      {milliseconds(3000), 120, 60.0}, {milliseconds(4000), 120, 0.0},  // no frame sent: 0
      {milliseconds(3000), 500, 0.0},  // the clock going back counts as no time
  };
  for (const auto& step : steps) {
    window.shared->frames_sent = step.frames_sent;
    sample_frame_rate(app, start + step.at);
    EXPECT_DOUBLE_EQ(app.shown_fps, step.shown) << step.at.count();
  }
  // A counter below the last sample gives 0, not a wrapped count.
  app.fps_sample_frames = 1000;
  window.shared->frames_sent = 10;
  sample_frame_rate(app, app.fps_sample_time + std::chrono::seconds(2));
  EXPECT_EQ(app.shown_fps, 0.0);
}

TEST(FrameRate, TheStreamingLineShowsTheRoundedRate) {
  WindowFixture window;
  window.show(status::Streaming{1280, 800, "Tab"});
  // The first frames build the fonts, which takes long in a sanitizer build; the sample below
  // must cover two seconds and little more.
  window.settle();
  window.window->fps_sample_time = platform::monotonic_now() - std::chrono::seconds(2);
  window.shared->frames_sent = 121;
  window.settle();
  EXPECT_TRUE(window.text("1280×800 · 60 fps")) << testing::PrintToString(window.lines());
}

// The rectangle of the button whose label is `label`, as the frame recorded it.
toolkit::Rect button_rect(const WindowFixture& window, const std::string& label) {
  const auto button = window.button(label);
  EXPECT_TRUE(button) << label;
  return button ? button->rect : toolkit::Rect{};
}

TEST(Buttons, TryAgainSendsItsCommand) {
  WindowFixture window;
  window.show(status::PairFailed{"no"});
  window.settle();
  const auto rect = button_rect(window, std::string(base::text(TextId::TryAgain)));
  // Primary: accent fill, radius 8, at least 150 x 38.
  bool framed = false;
  for (const auto& r : window.rects()) {
    if (r.fill == COLOR_ACCENT && r.rect.contains(rect.center())) {
      framed = true;
      // The frame is the button's own rectangle.
      EXPECT_EQ(r.rect, rect);
      EXPECT_EQ(r.rounding, 8);
      EXPECT_EQ(r.rect.width(), 150);
      EXPECT_EQ(r.rect.height(), 38);
    }
  }
  EXPECT_TRUE(framed);
  window.click(rect.center());
  const auto sent = window.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<window_command::TryAgain>(sent[0]));
  // A click elsewhere sends nothing.
  window.click({5, 5});
  EXPECT_TRUE(window.sent().empty());
}

TEST(Buttons, DisconnectAndConnectSetPausedAndTheTrayMark) {
  testkit::FakeTray tray;
  WindowFixture window(tray.handles());
  PAUSED = false;
  window.show(status::Streaming{1280, 800, "Tab"});
  window.settle();
  const std::string disconnect(base::text(TextId::Disconnect));
  // Secondary: transparent fill with a 1-wide dim outline.
  bool outlined = false;
  for (const auto& r : window.rects()) {
    if (r.stroke == toolkit::Stroke{1, COLOR_DIM}) {
      outlined = true;
      EXPECT_EQ(r.rect, button_rect(window, disconnect));
    }
  }
  EXPECT_TRUE(outlined);
  window.click(button_rect(window, disconnect).center());
  EXPECT_TRUE(PAUSED.load());
  EXPECT_FALSE(tray.mark());

  window.show(status::Disconnected{});
  window.settle();
  window.click(button_rect(window, std::string(base::text(TextId::ConnectToTablet))).center());
  EXPECT_FALSE(PAUSED.load());
  EXPECT_TRUE(tray.mark());
  // Connect while already connected: the flag stays clear, the mark stays set.
  platform::set_checked(tray.connect, false);
  window.settle();
  window.click(button_rect(window, std::string(base::text(TextId::ConnectToTablet))).center());
  EXPECT_FALSE(PAUSED.load());
  EXPECT_TRUE(tray.mark());
}

TEST(Buttons, DisconnectWithoutATraySetsOnlyPaused) {
  WindowFixture window;
  PAUSED = false;
  window.show(status::Streaming{1280, 800, "Tab"});
  window.settle();
  window.click(button_rect(window, std::string(base::text(TextId::Disconnect))).center());
  EXPECT_TRUE(PAUSED.load());
  PAUSED = false;
}

TEST(Buttons, CloseEndsTheProgram) {
  WindowFixture window;
  window.show(status::Failed{"x"});
  window.settle();
  EXPECT_EQ(WindowFixture::ended, 0);
  window.click(button_rect(window, std::string(base::text(TextId::Close))).center());
  EXPECT_EQ(WindowFixture::ended, 1);
}

TEST(Buttons, SendsAfterTheReceiverIsGoneAreIgnored) {
  WindowFixture window;
  window.commands.reset();
  window.show(status::PairFailed{"no"});
  window.settle();
  window.click(button_rect(window, std::string(base::text(TextId::TryAgain))).center());
  window.settle();
  EXPECT_TRUE(window.text(std::string(base::text(TextId::PairingFailed))));
}

TEST(WindowFrame, FirstFrameAsksForAnotherAtOnce) {
  WindowFixture window;
  window.show(status::Disconnected{});
  window.frame();
  EXPECT_TRUE(window.window->first_frame_drawn);
  EXPECT_EQ(window.harness.ctx().repaint_delay(), std::chrono::nanoseconds::zero());
}

TEST(WindowFrame, CloseRequestWithoutATrayIsNotCancelled) {
  WindowFixture window;
  window.settle();
  window.frame({0, {}, true});
  EXPECT_FALSE(window.harness.ctx().close_cancelled());
}

// Where a frame's items (labels, areas, buttons and their frames) are placed, in physical
// pixels.
std::vector<float> physical_positions(const WindowFixture& window, float scale) {
  std::vector<float> out;
  const auto add = [&](toolkit::Rect r) {
    for (const float v : {r.min.x, r.min.y}) out.push_back(v * scale);
  };
  for (const auto& r : window.rects()) add(r.rect);
  for (const auto& b : window.buttons()) add(b.rect);
  return out;
}

TEST(WindowFrame, EveryShownFrameIsPlacedFromItsOwnHeightOnWholePixels) {
  for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f}) {
    SCOPED_TRACE(scale);
    WindowFixture window(std::nullopt, false, scale);
    window.show(status::Searching{});
    window.frame();  // the very first frame too
    const auto first = window.texts();
    window.frame();
    ASSERT_EQ(window.texts().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(window.texts()[i].rect.min, first[i].rect.min) << first[i].text;
    }
    // A screen of another height: its first frame is where it stays.
    const Status screens[] = {status::Streaming{2560, 1600, "Tab"}, status::PairFailed{"no"},
                              status::Failed{"a\nb\nc"}, status::Disconnected{}};
    for (const Status& screen : screens) {
      window.show(screen);
      window.frame();
      const auto shown = window.texts();
      const auto shown_buttons = window.buttons();
      EXPECT_NE(window.harness.ctx().repaint_delay(), std::chrono::nanoseconds::zero());
      for (const float v : physical_positions(window, scale)) EXPECT_NEAR(v, std::round(v), 1e-3);
      window.frame();
      ASSERT_EQ(window.texts().size(), shown.size());
      for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(window.texts()[i].rect.min, shown[i].rect.min) << shown[i].text;
      }
      ASSERT_EQ(window.buttons().size(), shown_buttons.size());
      for (size_t i = 0; i < shown_buttons.size(); ++i) {
        EXPECT_EQ(window.buttons()[i].rect.min, shown_buttons[i].rect.min);
      }
    }
  }
}

TEST(WindowFrame, ALongMessageIsCutWithAnEllipsisAndItsButtonStaysInTheWindow) {
  std::string long_text;
  for (int i = 0; i < 120; ++i) long_text += "Erişim engellendi, yeniden deneyin. ";
  const std::string close(base::text(TextId::Close));
  const std::string try_again(base::text(TextId::TryAgain));
  struct Case {
    Status status;
    std::string button;
  };
  const Case cases[] = {{status::Failed{long_text}, close},
                        {status::PairFailed{long_text}, try_again},
                        {status::Failed{std::string(3000, 'W')}, close}};
  for (const auto& c : cases) {
    WindowFixture window;
    window.show(c.status);
    window.settle();
    const auto button = window.button(c.button);
    ASSERT_TRUE(button);
    EXPECT_LE(button->rect.max.y, 360 - 32);
    const auto message = window.texts().at(2);  // after the brand line and the heading
    EXPECT_LT(message.text.size(), long_text.size());
    EXPECT_TRUE(message.text.ends_with("…")) << message.text;
    EXPECT_LE(message.rect.max.x - message.rect.min.x, 460 - 64);
    EXPECT_LE(message.rect.max.y, button->rect.min.y);
    // Clicking the button still works.
    window.click(button->rect.center());
    EXPECT_EQ(window.sent().size() + static_cast<size_t>(WindowFixture::ended), 1u);
  }
  // A message that fits is shown whole.
  WindowFixture window;
  window.show(status::Failed{"kısa"});
  window.settle();
  EXPECT_TRUE(window.text("kısa"));
}

// The focus ring: a stroke around a button, outside its edge.
std::optional<toolkit::Rect> focus_ring(const WindowFixture& window) {
  for (const auto& r : window.rects()) {
    if (r.stroke == toolkit::FOCUS_RING) return r.rect;
  }
  return std::nullopt;
}

TEST(Keyboard, TabMovesAVisibleFocusThatEnterAndSpacePress) {
  using platform::Key;
  using testkit::key_press;
  using testkit::typed;
  // Disconnected has one button (Connect to tablet), the failure screen one (Close).
  WindowFixture window;
  PAUSED = true;
  window.show(status::Disconnected{});
  window.settle();
  EXPECT_FALSE(focus_ring(window)) << "no focus at the start";
  // Enter and Space without a focus press nothing.
  window.frame(typed({key_press(Key::Enter), key_press(Key::Space)}));
  EXPECT_TRUE(PAUSED.load());
  // Tab: the ring goes around the button.
  window.frame(typed({key_press(Key::Tab)}));
  const auto connect = window.button(std::string(base::text(TextId::ConnectToTablet)));
  ASSERT_TRUE(connect);
  const auto ring = focus_ring(window);
  ASSERT_TRUE(ring);
  EXPECT_EQ(*ring, connect->rect.expand(toolkit::FOCUS_RING_GAP));
  // Tab and Shift+Tab wrap around the one button.
  window.frame(typed({key_press(Key::Tab), key_press(Key::Tab, true)}));
  EXPECT_TRUE(focus_ring(window));
  // Enter presses it, once (the frame is laid out again after the screen changes).
  window.frame(typed({key_press(Key::Enter)}));
  EXPECT_FALSE(PAUSED.load());
  // A new screen starts without focus; Space presses there.
  window.show(status::Failed{"x"});
  window.settle();
  EXPECT_FALSE(focus_ring(window));
  window.frame(typed({key_press(Key::Tab)}));
  EXPECT_TRUE(focus_ring(window));
  window.frame(typed({key_press(Key::Space)}));
  EXPECT_EQ(WindowFixture::ended, 1);
}

TEST(Keyboard, OnTheCodeScreenABlankIsTextAndEnterPressesTheFocusedCancel) {
  using platform::Key;
  using testkit::key_press;
  using testkit::text_event;
  using testkit::typed;
  WindowFixture window;
  window.show(status::PairCode{false, 1, "Tab"});
  window.settle();
  // Digits, a blank (a key press and its text) and Backspace go to the code.
  window.frame(typed({text_event("1"), key_press(Key::Tab), text_event("2"), key_press(Key::Space),
                      text_event(" "), text_event("3"), testkit::backspace()}));
  EXPECT_EQ(window.window->typed_code, "12");
  ASSERT_TRUE(focus_ring(window));
  EXPECT_TRUE(window.sent().empty()) << "Space pressed the focused Cancel";
  window.frame(typed({key_press(Key::Enter)}));
  const auto sent = window.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<window_command::Cancel>(sent[0]));
  // A new code request starts without focus.
  window.show(status::PairCode{false, 2, "Tab"});
  window.settle();
  EXPECT_FALSE(focus_ring(window));
}

}  // namespace
}  // namespace ovelt

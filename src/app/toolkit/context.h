// The GUI toolkit's context: a thin layer over Dear ImGui that gives the window's code the
// notions it is written in: a context with repaint requests (also from other threads), fonts as
// families of ordered fallback lists, the dark visuals, and each frame's input.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gui_shell.h"

struct ImGuiContext;
struct ImFont;

namespace ovelt::app::toolkit {

struct Vec2 {
  float x = 0;
  float y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;
  static Rect from_min_size(Vec2 min, Vec2 size) { return {min, {min.x + size.x, min.y + size.y}}; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  Rect shrink(float by) const { return {{min.x + by, min.y + by}, {max.x - by, max.y - by}}; }
  Rect expand(float by) const { return shrink(-by); }
  bool operator==(const Rect&) const = default;
};

// An 8-bit RGBA colour with straight alpha, as Dear ImGui blends it.
struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  static constexpr Color32 from_rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return {red, green, blue, 255};
  }
  bool operator==(const Color32&) const = default;
};
inline constexpr Color32 TRANSPARENT{0, 0, 0, 0};

struct Stroke {
  float width = 0;
  Color32 color;
  bool operator==(const Stroke&) const = default;
};

struct FontFamily {
  enum class Kind : uint8_t { Proportional, Monospace, Named };
  Kind kind = Kind::Proportional;
  std::string name;  // of a named family

  static FontFamily proportional() { return {}; }
  static FontFamily monospace() { return {Kind::Monospace, {}}; }
  static FontFamily named(std::string family) { return {Kind::Named, std::move(family)}; }
  auto operator<=>(const FontFamily&) const = default;
};

struct FontId {
  float size = 14;
  FontFamily family;
  bool operator==(const FontId&) const = default;
};

// The toolkit's text size where nothing else is asked for (the text of a button, say).
inline constexpr float DEFAULT_TEXT_SIZE = 14;

// Font files by name, and each family's ordered list of names: the first font that has a
// character draws it.
struct FontDefinitions {
  std::map<std::string, std::shared_ptr<const std::string>> font_data;
  std::map<FontFamily, std::vector<std::string>> families;

  // The font compiled into the program, for the proportional and the monospace family; its
  // bold face is in the font data too, under DEFAULT_BOLD_FONT_NAME, for a bold family.
  static FontDefinitions defaults();
};

// The name of the compiled-in font in the default definitions.
inline constexpr std::string_view DEFAULT_FONT_NAME = "DejaVuSans";
inline constexpr std::string_view DEFAULT_BOLD_FONT_NAME = "DejaVuSans-Bold";

// The characters every font is made with: Basic Latin, Latin-1, Latin Extended-A and -B, Greek,
// Cyrillic, Latin Extended Additional, General Punctuation and the replacement character (the
// glyph of anything else). The compiled-in font has them all, so a model name or a system
// message in any of these scripts shows whichever font comes first.
std::span<const char32_t> glyph_ranges();

// What one frame drew, kept when a test asks for it.
struct DrawnText {
  std::string text;
  FontId font;
  Color32 color;
  Rect rect;
};
struct DrawnRect {
  Rect rect;
  float rounding = 0;
  Color32 fill;
  Stroke stroke;
};
struct DrawnCircle {
  Vec2 center;
  float radius = 0;
  Color32 fill;
};
// A button, recorded after what draws it (its frame and its text): where it senses the pointer.
struct DrawnButton {
  std::string label;
  Rect rect;
};
using Drawn = std::variant<DrawnText, DrawnRect, DrawnCircle, DrawnButton>;

// One frame's input.
struct FrameInput {
  double time = 0;  // seconds since the toolkit started
  std::vector<platform::InputEvent> events;
  bool close_requested = false;
};

// The repaint request that works from any thread: it marks the request and wakes the loop.
class RepaintSignal {
 public:
  void request();
  bool take();
  void set_waker(std::shared_ptr<platform::GuiWaker> waker);

 private:
  std::atomic<bool> requested_{false};
  std::mutex lock_;
  std::shared_ptr<platform::GuiWaker> waker_;
};

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Repaints: the next frame at once, or after a delay (the smallest request of a frame wins).
  void request_repaint();
  void request_repaint_after(std::chrono::nanoseconds delay);
  std::optional<std::chrono::nanoseconds> repaint_delay() const { return repaint_after_; }
  // For other threads.
  std::shared_ptr<RepaintSignal> repaint_signal() const { return signal_; }

  // This frame's input.
  double input_time() const { return input_.time; }
  const std::vector<platform::InputEvent>& events() const { return input_.events; }
  bool close_requested() const { return input_.close_requested; }
  // The viewport command that keeps the window open after a close request.
  void cancel_close() { close_cancelled_ = true; }
  bool close_cancelled() const { return close_cancelled_; }

  // Replaces the context's fonts; they are made at the start of the next frame.
  void set_fonts(FontDefinitions fonts);
  const FontDefinitions& fonts() const { return fonts_; }
  // The toolkit's standard dark visuals.
  void set_visuals_dark();

  float pixels_per_point() const { return pixels_per_point_; }

  // The opaque colour the renderer clears each frame to, when it is one: a fill of it over
  // nothing drawn yet changes no pixel and is left out.
  void set_clear_color(std::optional<Color32> color) { clear_color_ = color; }
  std::optional<Color32> clear_color() const { return clear_color_; }

  // The font that draws `id`, made at its exact size from the next frame on.
  ImFont* font(const FontId& id);
  // The name of the font of `family` that draws `c`, or nothing when no font of it has it.
  std::optional<std::string> font_name_for(const FontFamily& family, char32_t c) const;

  // Layout memory: sizes measured in the previous pass, by the id of a UI area.
  std::optional<Vec2> remembered_size(const std::string& id) const;
  void remember_size(const std::string& id, Vec2 size);
  // A size that places other items changed: the frame is laid out again before it is shown.
  void note_layout_changed() { layout_changed_ = true; }
  bool take_layout_changed() { return std::exchange(layout_changed_, false); }
  // True while a frame is laid out again: its input was handled by the first pass.
  bool repeating_layout() const { return repeating_layout_; }

  // Keyboard focus over the buttons, which are counted in the order a frame draws them. A new
  // scope (another screen) starts with no focus. In the first pass of a frame its key events
  // act: Tab and Shift+Tab move the focus (wrapping), Enter presses the focused button, Space
  // too unless `space_presses` is false (a screen where a blank is typed text).
  void begin_focus_scope(const std::string& scope, bool space_presses);
  // The next button of this pass: its index, and whether the keyboard pressed it.
  struct ButtonFocus {
    bool focused = false;
    bool pressed = false;
  };
  ButtonFocus next_button();

  // A logical coordinate or length moved to the nearest whole physical pixel, so that edges
  // stay sharp at every scale.
  float snap(float logical) const {
    return std::round(logical * pixels_per_point_) / pixels_per_point_;
  }
  Vec2 snap(Vec2 logical) const { return {snap(logical.x), snap(logical.y)}; }

  // Where a test collects what each frame draws; nothing by default.
  std::vector<Drawn>* record = nullptr;

  // The loop's and the harness's part.
  // Makes the font atlas when fonts or the scale changed; true when it was made again.
  bool prepare_fonts(float pixels_per_point);
  void begin_frame(FrameInput input);
  // The same frame again, without its input; its repaint requests and a cancelled close stay.
  void begin_layout_pass();

 private:
  struct FontKey {
    FontFamily family;
    float size;
    auto operator<=>(const FontKey&) const = default;
  };
  void build_atlas();

  ImGuiContext* imgui_ = nullptr;
  std::shared_ptr<RepaintSignal> signal_ = std::make_shared<RepaintSignal>();
  std::optional<std::chrono::nanoseconds> repaint_after_;
  FrameInput input_;
  bool close_cancelled_ = false;
  FontDefinitions fonts_;
  std::set<FontKey> wanted_fonts_;
  std::map<FontKey, ImFont*> made_fonts_;
  bool fonts_changed_ = true;
  float pixels_per_point_ = 1;
  std::optional<Color32> clear_color_;
  std::map<std::string, Vec2> sizes_;
  bool layout_changed_ = false;
  bool repeating_layout_ = false;
  std::string focus_scope_;
  std::optional<size_t> focused_;
  std::optional<size_t> pressed_;
  size_t buttons_drawn_ = 0;   // in this pass
  size_t buttons_before_ = 0;  // in the last pass of the previous frame
};

}  // namespace ovelt::app::toolkit

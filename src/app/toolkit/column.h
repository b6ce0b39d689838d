// What the window draws with: columns of items placed top-down (labels, buttons, spaces,
// areas for the painter), the frame that fills a column's background, and the painter. Sizes
// are logical points; the context scales them to the monitor.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/context.h"

namespace ovelt::app::toolkit {

// Where a column puts its items: at its left edge from its top, or each item centred across
// and all of them together centred along it.
enum class Align : uint8_t { Start, Center };

struct TextStyle {
  FontId font;
  Color32 color;
};

struct ButtonStyle {
  TextStyle text;
  // The frame behind the text; without it the text alone is drawn.
  std::optional<Color32> fill;
  // The frame's outline; without it the outline of the button's state (none, hovered, held).
  std::optional<Stroke> outline;
  float rounding = 0;
  Vec2 min_size;
};

// A container that paints its background behind its content.
struct Frame {
  float margin = 0;  // on each side, between the fill's edge and the content
  Color32 fill;
};

class Painter {
 public:
  explicit Painter(Context& ctx) : ctx_(ctx) {}
  void circle_filled(Vec2 center, float radius, Color32 fill);
  void rect_filled(Rect rect, float rounding, Color32 fill);
  // An outline lying inside the rectangle's edge.
  void rect_stroke(Rect rect, float rounding, Stroke stroke);
  // Text centred on a point.
  void text_centered(Vec2 center, std::string_view text, const FontId& font, Color32 color);

 private:
  Context& ctx_;
};

class Column {
 public:
  Column(Context& ctx, Rect max_rect, Align align, std::string id);

  Context& context() { return ctx_; }
  Painter painter() { return Painter(ctx_); }
  // The space left below the cursor.
  Vec2 available_size() const;
  // The column takes at least this much room, from its top-left corner.
  void set_min_size(Vec2 size);

  void add_space(float amount);
  // Room of exactly `size` for the painter, which senses no pointer.
  Rect allocate(Vec2 size);
  // Text wrapped at the column's width, each line aligned as the column's items are.
  void label(std::string_view text, const TextStyle& style);
  // The same, cut after the last line that leaves `room_below` of the column's height free, and
  // that line ended with "…": what follows always shows.
  void label_within(std::string_view text, const TextStyle& style, float room_below);
  // True in the frame in which the primary pointer button was released over the button after
  // being pressed on it, or the keyboard pressed it while it held the focus (drawn as a ring
  // around it; see Context::begin_focus_scope).
  bool button(std::string_view text, const ButtonStyle& style);

  // A column of its own on the remaining space; the cursor moves past what it used.
  void add_column(Align align, const std::function<void(Column&)>& content);
  void add_frame(const Frame& frame, const std::function<void(Column&)>& content);

 private:
  Rect place(Vec2 size);
  void draw_label(std::string_view text, const TextStyle& style, size_t max_lines);
  // Moves the cursor below a finished item and widens the used area to hold it.
  void take(const Rect& taken);
  // The rectangle the items took so far, grown to the minimum size.
  Rect min_rect() const;
  std::string child_id(std::string_view what);

  Context& ctx_;
  Rect max_rect_;
  Align align_;
  std::string id_;
  float top_;     // where the first item goes
  float cursor_;  // where the next item goes
  bool any_item_ = false;
  Rect used_;
  Vec2 min_size_;
  int children_ = 0;
};

// The outlines of a framed button without an outline of its own, by the button's state.
struct ButtonOutlines {
  Stroke idle;
  Stroke hovered;
  Stroke held;
};
inline constexpr ButtonOutlines DARK_BUTTON_OUTLINES{
    Stroke{0, TRANSPARENT},
    Stroke{1, Color32::from_rgb(150, 150, 150)},
    Stroke{1, Color32::from_rgb(255, 255, 255)},
};

// The ring around the button that holds the keyboard focus, this far outside its edge.
inline constexpr Stroke FOCUS_RING{2, Color32::from_rgb(236, 236, 236)};
inline constexpr float FOCUS_RING_GAP = 3;

// Space between consecutive items of a column.
inline constexpr float ITEM_SPACING = 4;
// Space between a button's text and its edge.
inline constexpr Vec2 BUTTON_PADDING{6, 3};

}  // namespace ovelt::app::toolkit

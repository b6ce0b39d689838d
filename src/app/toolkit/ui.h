// UI areas, layouts, frames, labels, buttons and the painter of the GUI toolkit. Sizes are
// logical points; the context scales them to the monitor.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/context.h"

namespace ovelt::app::toolkit {

enum class Align : uint8_t { Min, Center, Max };

// How a UI area places its items. Only top-down areas exist in this toolkit.
struct Layout {
  Align cross_align = Align::Min;  // across the column: left, centre, right
  Align main_align = Align::Min;   // along it: from the top, or the whole column centred
  bool main_wrap = false;
  bool cross_justify = false;
  bool main_justify = false;

  static Layout top_down(Align cross) { return Layout{cross}; }
  Layout with_main_align(Align align) const {
    Layout layout = *this;
    layout.main_align = align;
    return layout;
  }
};

enum class Sense : uint8_t { Hover, Click };

struct Response {
  Rect rect;
  bool hovered = false;
  // A click with the primary pointer button. The toolkit has no keyboard navigation: with it
  // the first button would hold an unseen focus and a blank typed into the code would press it.
  bool clicked = false;
};

// A text with its looks; a colour left out is the visuals' text colour.
struct RichText {
  std::string text;
  float size = DEFAULT_TEXT_SIZE;
  FontFamily family;
  std::optional<Color32> color;
};

struct Button {
  RichText text;
  bool frame = true;             // the button's background is drawn
  std::optional<Color32> fill;   // else the visuals' fill
  std::optional<Stroke> stroke;  // else the visuals' outline for the button's state
  float rounding = 2;
  Vec2 min_size;
};

class Ui;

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

class Ui {
 public:
  Ui(Context& ctx, Rect max_rect, Layout layout, std::string id);

  Context& ctx() { return ctx_; }
  Painter painter() { return Painter(ctx_); }
  const Layout& layout() const { return layout_; }
  Rect max_rect() const { return max_rect_; }
  // The space left below the cursor.
  Vec2 available_size() const;
  // The rectangle the items took so far, grown to the minimum size.
  Rect min_rect() const;
  void set_min_size(Vec2 size);

  void add_space(float amount);
  Response allocate_exact_size(Vec2 size, Sense sense);
  Response label(const RichText& text);
  Response button(const Button& button);

  // A child area with its own layout on the remaining space; the cursor moves past what it
  // used.
  void scope_with_layout(const Layout& layout, const std::function<void(Ui&)>& content);
  // A frame: a container that paints its background behind its content.
  struct Frame {
    float inner_margin = 0;
    float outer_margin = 0;
    float rounding = 0;
    Color32 fill;
    Stroke stroke;
    bool shadow = false;
  };
  void frame(const Frame& frame, const std::function<void(Ui&)>& content);

 private:
  Rect place(Vec2 size);
  // Moves the cursor below a finished item and widens the used area to hold it.
  void take(const Rect& taken);
  std::string child_id(std::string_view what);

  Context& ctx_;
  Rect max_rect_;
  Layout layout_;
  std::string id_;
  float top_;     // where the first item goes
  float cursor_;  // where the next item goes
  bool any_item_ = false;
  Rect used_;
  Vec2 min_size_;
  int children_ = 0;
};

// Colours of the visuals that the widgets use where the caller gives none.
struct WidgetVisuals {
  Color32 text;
  Color32 fill;
  Stroke inactive_stroke;
  Stroke hovered_stroke;
  Stroke active_stroke;
};
const WidgetVisuals& dark_widget_visuals();

// Space between consecutive items of an area.
inline constexpr float ITEM_SPACING = 4;
// Space between a button's text and its edge.
inline constexpr Vec2 BUTTON_PADDING{6, 3};

}  // namespace ovelt::app::toolkit

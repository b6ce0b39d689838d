/*
 * Lays out and draws a column of widgets on Dear ImGui's current window, working in logical points
 * and converting to pixels at each call. A Ui holds a cursor that moves down as items are placed,
 * and a used rectangle that grows with them; child areas work on the space below the cursor and
 * report back what they used. Columns that are not top-aligned need their height before it is
 * known, so they take it from the previous frame and request a repaint when it changes. The
 * drawing calls also record logical shapes and texts when the context asks for them.
 */
#include "toolkit/ui.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

namespace ovelt::app::toolkit {
namespace {

ImVec2 to_pixels(const Context& ctx, Vec2 point) {
  const float scale = ctx.pixels_per_point();
  return {point.x * scale, point.y * scale};
}

// Dear ImGui blends straight alpha; the toolkit's colours are premultiplied.
ImU32 to_imgui(Color32 color) {
  // Nothing to show, and the division below needs a nonzero alpha.
  if (color.a == 0) return IM_COL32(0, 0, 0, 0);
  const auto straight = [&](uint8_t channel) {
    // Divides the alpha back out: channel 64 at alpha 128 becomes 127.5, rounded to 128. The cap
    // handles a channel larger than its alpha, which would otherwise overflow into the
    // neighbouring bits of the packed colour.
    return static_cast<unsigned>(std::min(255.0f, std::round(channel * 255.0f / color.a)));
  };
  return IM_COL32(straight(color.r), straight(color.g), straight(color.b), color.a);
}

ImDrawList& draw_list() { return *ImGui::GetWindowDrawList(); }

void record(Context& ctx, Drawn drawn) {
  if (ctx.record != nullptr) ctx.record->push_back(std::move(drawn));
}

// One laid-out line. It views the caller's text without copying it, so that text must outlive the
// lines.
struct TextLine {
  std::string_view text;
  float width = 0;  // logical
};

// The text broken into lines no wider than `wrap_width` (logical), at word boundaries where
// it can be.
std::vector<TextLine> lay_out_text(Context& ctx, ImFont* font, float size, std::string_view text,
                                   float wrap_width) {
  const float scale = ctx.pixels_per_point();
  const float size_px = size * scale;
  // At least one pixel, so a zero or negative width still gives a usable limit.
  const float wrap_px = std::max(1.0f, wrap_width * scale);
  std::vector<TextLine> lines;
  const char* begin = text.data();
  const char* const end = text.data() + text.size();
  while (true) {
    // Each pass handles one line and never looks past the next newline, so explicit breaks are
    // kept and wrapping happens only between them.
    const char* line_end = std::find(begin, end, '\n');
    const char* wrap =
        font->CalcWordWrapPositionA(size_px / font->FontSize, begin, line_end, wrap_px);
    // Without this step a character wider than the limit would leave begin in place and the loop
    // would never end.
    if (wrap == begin && begin < line_end) wrap = begin + 1;  // one character at least
    const char* next = wrap;
    if (wrap < line_end) {
      // Blanks at a wrap belong to neither line.
      while (next < line_end && (*next == ' ' || *next == '\t')) ++next;
      // Steps back over blanks before the wrap, so they do not count in the width and shift
      // centred or right-aligned lines.
      const char* trimmed = wrap;
      while (trimmed > begin && (trimmed[-1] == ' ' || trimmed[-1] == '\t')) --trimmed;
      wrap = trimmed;
    }
    const ImVec2 measured = font->CalcTextSizeA(size_px, FLT_MAX, 0, begin, wrap);
    lines.push_back(
        {std::string_view(begin, static_cast<size_t>(wrap - begin)), measured.x / scale});
    // Text remains before the newline, so the next line starts there. If only blanks remained,
    // next has reached line_end and no extra line is made for them.
    if (next < line_end) {
      begin = next;
      continue;
    }
    if (line_end == end) break;
    // Skips the newline itself. A text ending in one gets a last empty line: "a\n" gives "a" and
    // "". An empty text likewise gives one empty line, so a label of it still takes a line's
    // height.
    begin = line_end + 1;
  }
  return lines;
}

// Left edge for something of the given width: within 0 to 100, a width of 40 starts at 0, 30 or
// 60. If it is wider than the space, Center and Max start left of the space.
float aligned_x(Align align, const Rect& within, float width) {
  switch (align) {
    case Align::Min: return within.min.x;
    case Align::Center: return within.center().x - width / 2;
    case Align::Max: return within.max.x - width;
  }
  return within.min.x;
}

void draw_text_line(Context& ctx, ImFont* font, float size, Vec2 at, std::string_view text,
                    Color32 color) {
  if (text.empty()) return;
  draw_list().AddText(font, size * ctx.pixels_per_point(), to_pixels(ctx, at), to_imgui(color),
                      text.data(), text.data() + text.size());
}

}  // namespace

const WidgetVisuals& dark_widget_visuals() {
  static const WidgetVisuals visuals{
      Color32::from_rgb(220, 220, 220),  // text
      Color32::from_rgb(60, 60, 60),     // fill
      Stroke{0, TRANSPARENT},
      Stroke{1, Color32::from_rgb(150, 150, 150)},
      Stroke{1, Color32::from_rgb(255, 255, 255)},
  };
  return visuals;
}

void Painter::circle_filled(Vec2 center, float radius, Color32 fill) {
  draw_list().AddCircleFilled(to_pixels(ctx_, center), radius * ctx_.pixels_per_point(),
                              to_imgui(fill));
  // Recorded in logical points, so what is read back does not depend on the monitor's scale.
  record(ctx_, DrawnCircle{center, radius, fill});
}

void Painter::rect_filled(Rect rect, float rounding, Color32 fill) {
  draw_list().AddRectFilled(to_pixels(ctx_, rect.min), to_pixels(ctx_, rect.max), to_imgui(fill),
                            rounding * ctx_.pixels_per_point());
  record(ctx_, DrawnRect{rect, rounding, fill, Stroke{}});
}

void Painter::rect_stroke(Rect rect, float rounding, Stroke stroke) {
  if (stroke.width > 0 && stroke.color.a > 0) {
    // Dear ImGui strokes along the path: move the path in by half the width.
    const Rect path = rect.shrink(stroke.width / 2);
    // The corner radius shrinks with the path: rounding 4 with width 2 gives a path radius of 3,
    // so the outer edge keeps its radius of 4.
    draw_list().AddRect(to_pixels(ctx_, path.min), to_pixels(ctx_, path.max),
                        to_imgui(stroke.color),
                        std::max(0.0f, rounding - stroke.width / 2) * ctx_.pixels_per_point(), 0,
                        stroke.width * ctx_.pixels_per_point());
  }
  // Records the caller's rectangle, not the moved path, and does so even for a stroke too thin or
  // transparent to draw.
  record(ctx_, DrawnRect{rect, rounding, TRANSPARENT, stroke});
}

void Painter::text_centered(Vec2 center, std::string_view text, const FontId& font_id,
                            Color32 color) {
  ImFont* font = ctx_.font(font_id);
  const float scale = ctx_.pixels_per_point();
  const ImVec2 size =
      font->CalcTextSizeA(font_id.size * scale, FLT_MAX, 0, text.data(), text.data() + text.size());
  // The measured size is in pixels; dividing by the scale brings it back to points before it is
  // halved.
  const Vec2 at{center.x - size.x / scale / 2, center.y - size.y / scale / 2};
  draw_text_line(ctx_, font, font_id.size, at, text, color);
  record(ctx_, DrawnText{std::string(text), font_id, color,
                         Rect::from_min_size(at, {size.x / scale, size.y / scale})});
}

Ui::Ui(Context& ctx, Rect max_rect, Layout layout, std::string id)
    : ctx_(ctx), max_rect_(max_rect), layout_(layout), id_(std::move(id)) {
  top_ = max_rect_.min.y;
  if (layout_.main_align != Align::Min) {
    // The column's height from the previous frame; the area asks for another frame when it
    // changes.
    if (const auto size = ctx_.remembered_size(id_)) {
      // With 300 points of height and a remembered 100, the column starts 100 down when centred
      // and 200 down for Max. A column taller than the area starts at its top, as does one with no
      // remembered size yet.
      const float free = max_rect_.height() - size->y;
      top_ += std::max(0.0f, layout_.main_align == Align::Center ? free / 2 : free);
    }
  }
  cursor_ = top_;
  // A zero-size placeholder; the first item replaces it.
  used_ = Rect{{max_rect_.center().x, top_}, {max_rect_.center().x, top_}};
}

Vec2 Ui::available_size() const {
  return {max_rect_.width(), std::max(0.0f, max_rect_.max.y - cursor_)};
}

Rect Ui::min_rect() const {
  Rect rect = used_;
  // With no items yet, the area counts as an empty rectangle at its top left corner.
  if (!any_item_) rect = Rect{max_rect_.min, max_rect_.min};
  const Rect wanted = Rect::from_min_size(max_rect_.min, min_size_);
  if (min_size_.x > 0 || min_size_.y > 0) {
    rect.min.x = std::min(rect.min.x, wanted.min.x);
    rect.min.y = std::min(rect.min.y, wanted.min.y);
    rect.max.x = std::max(rect.max.x, wanted.max.x);
    rect.max.y = std::max(rect.max.y, wanted.max.y);
  }
  return rect;
}

void Ui::set_min_size(Vec2 size) { min_size_ = size; }

// Moves only the cursor: space before an item ends up in the used area, but space after the last
// one does not.
void Ui::add_space(float amount) { cursor_ += amount; }

void Ui::take(const Rect& taken) {
  cursor_ = taken.max.y;
  if (!any_item_) {
    used_ = taken;
  } else {
    used_.min.x = std::min(used_.min.x, taken.min.x);
    used_.max.x = std::max(used_.max.x, taken.max.x);
    used_.max.y = std::max(used_.max.y, taken.max.y);
  }
  // Pinned to the column's start, so space added before the first item is included.
  used_.min.y = top_;
  any_item_ = true;
}

Rect Ui::place(Vec2 size) {
  // Spacing goes between items only: a first item 20 high at 0 puts the second at 24.
  if (any_item_) cursor_ += ITEM_SPACING;
  const Rect rect =
      Rect::from_min_size({aligned_x(layout_.cross_align, max_rect_, size.x), cursor_}, size);
  take(rect);
  return rect;
}

// Builds an id such as "root/2:button:Save" from the parent's id and a running counter. Ids match
// across frames only while the area makes its children in the same order; an extra child shifts
// the ids of those after it, and with them remembered sizes and Dear ImGui's press state.
std::string Ui::child_id(std::string_view what) {
  return id_ + "/" + std::to_string(children_++) + ":" + std::string(what);
}

Response Ui::allocate_exact_size(Vec2 size, Sense sense) {
  Response response;
  response.rect = place(size);
  const ImRect box(to_pixels(ctx_, response.rect.min), to_pixels(ctx_, response.rect.max));
  const ImGuiID id = ImGui::GetID(child_id("area").c_str());
  if (sense == Sense::Click) {
    // Dear ImGui needs the item registered before its button logic runs on the same id.
    ImGui::ItemAdd(box, id);
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(box, id, &response.hovered, &held);
  } else {
    response.hovered = ImGui::IsMouseHoveringRect(box.Min, box.Max);
  }
  return response;
}

Response Ui::label(const RichText& text) {
  const auto& visuals = dark_widget_visuals();
  const FontId font_id{text.size, text.family};
  ImFont* font = ctx_.font(font_id);
  const auto lines = lay_out_text(ctx_, font, text.size, text.text, max_rect_.width());
  float width = 0;
  for (const auto& line : lines) width = std::max(width, line.width);
  // Lines are spaced by the text size itself, so three lines at size 14 make a label 42 high.
  const float line_height = text.size;
  Response response;
  response.rect = place({width, line_height * static_cast<float>(lines.size())});
  const Color32 color = text.color.value_or(visuals.text);
  float y = response.rect.min.y;
  for (const auto& line : lines) {
    // Lines align within the label's own rectangle, which is as wide as its longest line.
    draw_text_line(ctx_, font, text.size,
                   {aligned_x(layout_.cross_align, response.rect, line.width), y}, line.text,
                   color);
    y += line_height;
  }
  record(ctx_, DrawnText{text.text, font_id, color, response.rect});
  return response;
}

Response Ui::button(const Button& button) {
  const auto& visuals = dark_widget_visuals();
  const FontId font_id{button.text.size, button.text.family};
  ImFont* font = ctx_.font(font_id);
  const float scale = ctx_.pixels_per_point();
  const std::string& label = button.text.text;
  const ImVec2 text_px = font->CalcTextSizeA(font_id.size * scale, FLT_MAX, 0, label.data(),
                                             label.data() + label.size());
  const Vec2 text_size{text_px.x / scale, font_id.size};
  // A text 40 wide at size 14 gives 52 by 20 with the padding; a larger minimum size wins on each
  // axis separately.
  const Vec2 size{std::max(button.min_size.x, text_size.x + 2 * BUTTON_PADDING.x),
                  std::max(button.min_size.y, text_size.y + 2 * BUTTON_PADDING.y)};

  Response response;
  response.rect = place(size);
  const ImRect box(to_pixels(ctx_, response.rect.min), to_pixels(ctx_, response.rect.max));
  const ImGuiID id = ImGui::GetID(child_id("button:" + label).c_str());
  ImGui::ItemAdd(box, id);
  bool held = false;
  response.clicked = ImGui::ButtonBehavior(box, id, &response.hovered, &held);

  Painter painter(ctx_);
  if (button.frame) {
    // Read after the button logic, so the outline shows this frame's state. Held is tested first,
    // because a held button is usually hovered too; a caller's stroke replaces all three.
    const Stroke stroke = button.stroke.value_or(held               ? visuals.active_stroke
                                                 : response.hovered ? visuals.hovered_stroke
                                                                    : visuals.inactive_stroke);
    painter.rect_filled(response.rect, button.rounding, button.fill.value_or(visuals.fill));
    if (stroke.width > 0) painter.rect_stroke(response.rect, button.rounding, stroke);
  }
  ImGui::RenderNavHighlight(box, id);
  painter.text_centered(response.rect.center(), label, font_id,
                        button.text.color.value_or(visuals.text));
  return response;
}

void Ui::scope_with_layout(const Layout& layout, const std::function<void(Ui&)>& content) {
  // Works out the spacing without moving the cursor, which take() sets once the child's size is
  // known.
  const float start = cursor_ + (any_item_ ? ITEM_SPACING : 0);
  Ui child(ctx_, Rect{{max_rect_.min.x, start}, max_rect_.max}, layout, child_id("scope"));
  content(child);
  const Rect used = child.min_rect();
  // Measured by the cursor, so unlike the used rectangle it includes space added after the last
  // item.
  if (layout.main_align != Align::Min) {
    // The column is placed from its height: when that changed, draw again at once.
    const Vec2 measured{used.width(), child.cursor_ - child.top_};
    const auto before = ctx_.remembered_size(child.id_);
    // The half-point tolerance keeps tiny differences from requesting repaints without end.
    if (!before || std::abs(before->y - measured.y) > 0.5f) {
      ctx_.remember_size(child.id_, measured);
      ctx_.request_repaint();
    }
  }
  // Starts at the child's top rather than its first item, so the gap above a centred column counts
  // as taken.
  const Rect taken{{used.min.x, start}, {used.max.x, std::max(used.max.y, start)}};
  take(taken);
}

void Ui::frame(const Frame& frame, const std::function<void(Ui&)>& content) {
  const float start = cursor_ + (any_item_ ? ITEM_SPACING : 0);
  const Rect outer = Rect{{max_rect_.min.x, start}, max_rect_.max}.shrink(frame.outer_margin);
  Ui inner(ctx_, outer.shrink(frame.inner_margin), layout_, child_id("frame"));

  // The background goes under the content, which is drawn first.
  ImDrawList& list = draw_list();
  list.ChannelsSplit(2);
  list.ChannelsSetCurrent(1);
  // Content runs first because the background's size depends on it; the channels put the two in
  // the right order when merged. A record still lists the background after the content.
  content(inner);
  list.ChannelsSetCurrent(0);
  const Rect filled = inner.min_rect().expand(frame.inner_margin);
  Painter painter(ctx_);
  painter.rect_filled(filled, frame.rounding, frame.fill);
  if (frame.stroke.width > 0) painter.rect_stroke(filled, frame.rounding, frame.stroke);
  list.ChannelsMerge();

  // Adds back the margins taken off above: content of 100 by 40 with margins of 8 inside and 4
  // outside fills 116 by 56 and takes 124 by 64.
  const Rect taken = filled.expand(frame.outer_margin);
  take(taken);
}

}  // namespace ovelt::app::toolkit

#include "toolkit/column.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "imgui.h"

namespace ovelt::app::toolkit {
namespace {

ImVec2 to_pixels(const Context& ctx, Vec2 point) {
  const float scale = ctx.pixels_per_point();
  return {point.x * scale, point.y * scale};
}

ImU32 to_imgui(Color32 color) { return IM_COL32(color.r, color.g, color.b, color.a); }

ImDrawList& draw_list() { return *ImGui::GetWindowDrawList(); }

void record(Context& ctx, Drawn drawn) {
  if (ctx.record != nullptr) ctx.record->push_back(std::move(drawn));
}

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
  const float wrap_px = std::max(1.0f, wrap_width * scale);
  std::vector<TextLine> lines;
  const char* begin = text.data();
  const char* const end = text.data() + text.size();
  while (true) {
    const char* line_end = std::find(begin, end, '\n');
    const char* wrap =
        font->CalcWordWrapPositionA(size_px / font->FontSize, begin, line_end, wrap_px);
    if (wrap == begin && begin < line_end) wrap = begin + 1;  // one character at least
    const char* next = wrap;
    if (wrap < line_end) {
      // Blanks at a wrap belong to neither line.
      while (next < line_end && (*next == ' ' || *next == '\t')) ++next;
      const char* trimmed = wrap;
      while (trimmed > begin && (trimmed[-1] == ' ' || trimmed[-1] == '\t')) --trimmed;
      wrap = trimmed;
    }
    const ImVec2 measured = font->CalcTextSizeA(size_px, FLT_MAX, 0, begin, wrap);
    lines.push_back(
        {std::string_view(begin, static_cast<size_t>(wrap - begin)), measured.x / scale});
    if (next < line_end) {
      begin = next;
      continue;
    }
    if (line_end == end) break;
    begin = line_end + 1;
  }
  return lines;
}

float text_width(const Context& ctx, ImFont* font, float size, std::string_view text) {
  const float scale = ctx.pixels_per_point();
  return font->CalcTextSizeA(size * scale, FLT_MAX, 0, text.data(), text.data() + text.size()).x /
         scale;
}

// A line that the text goes on after, ended with "…" within the width: whole characters and
// the blanks before the ellipsis are dropped from its end until it fits.
std::string with_ellipsis(const Context& ctx, ImFont* font, float size, std::string_view line,
                          float width) {
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string_view kept = line;
  for (;;) {
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.remove_suffix(1);
    std::string candidate = std::string(kept) + std::string(kEllipsis);
    if (kept.empty() || text_width(ctx, font, size, candidate) <= width) return candidate;
    // One UTF-8 character off the end: its continuation bytes, then its first byte.
    while (kept.size() > 1 && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) {
      kept.remove_suffix(1);
    }
    kept.remove_suffix(1);
  }
}

float aligned_x(Align align, const Rect& within, float width) {
  return align == Align::Center ? within.center().x - width / 2 : within.min.x;
}

void draw_text_line(Context& ctx, ImFont* font, float size, Vec2 at, std::string_view text,
                    Color32 color) {
  if (text.empty()) return;
  draw_list().AddText(font, size * ctx.pixels_per_point(), to_pixels(ctx, at), to_imgui(color),
                      text.data(), text.data() + text.size());
}

}  // namespace

void Painter::circle_filled(Vec2 center, float radius, Color32 fill) {
  draw_list().AddCircleFilled(to_pixels(ctx_, center), radius * ctx_.pixels_per_point(),
                              to_imgui(fill));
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
    draw_list().AddRect(to_pixels(ctx_, path.min), to_pixels(ctx_, path.max),
                        to_imgui(stroke.color),
                        std::max(0.0f, rounding - stroke.width / 2) * ctx_.pixels_per_point(), 0,
                        stroke.width * ctx_.pixels_per_point());
  }
  record(ctx_, DrawnRect{rect, rounding, TRANSPARENT, stroke});
}

void Painter::text_centered(Vec2 center, std::string_view text, const FontId& font_id,
                            Color32 color) {
  ImFont* font = ctx_.font(font_id);
  const float scale = ctx_.pixels_per_point();
  const ImVec2 size =
      font->CalcTextSizeA(font_id.size * scale, FLT_MAX, 0, text.data(), text.data() + text.size());
  const Vec2 at{center.x - size.x / scale / 2, center.y - size.y / scale / 2};
  draw_text_line(ctx_, font, font_id.size, at, text, color);
  record(ctx_, DrawnText{std::string(text), font_id, color,
                         Rect::from_min_size(at, {size.x / scale, size.y / scale})});
}

Column::Column(Context& ctx, Rect max_rect, Align align, std::string id)
    : ctx_(ctx), max_rect_(max_rect), align_(align), id_(std::move(id)) {
  top_ = max_rect_.min.y;
  if (align_ == Align::Center) {
    // The column's height from the previous pass; add_column has the frame laid out again
    // when it changed.
    if (const auto size = ctx_.remembered_size(id_)) {
      top_ += std::max(0.0f, (max_rect_.height() - size->y) / 2);
    }
  }
  top_ = ctx_.snap(top_);
  cursor_ = top_;
  used_ = Rect{{max_rect_.center().x, top_}, {max_rect_.center().x, top_}};
}

Vec2 Column::available_size() const {
  return {max_rect_.width(), std::max(0.0f, max_rect_.max.y - cursor_)};
}

Rect Column::min_rect() const {
  Rect rect = used_;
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

void Column::set_min_size(Vec2 size) { min_size_ = size; }

void Column::add_space(float amount) { cursor_ += amount; }

void Column::take(const Rect& taken) {
  cursor_ = taken.max.y;
  if (!any_item_) {
    used_ = taken;
  } else {
    used_.min.x = std::min(used_.min.x, taken.min.x);
    used_.max.x = std::max(used_.max.x, taken.max.x);
    used_.max.y = std::max(used_.max.y, taken.max.y);
  }
  used_.min.y = top_;
  any_item_ = true;
}

Rect Column::place(Vec2 size) {
  if (any_item_) cursor_ += ITEM_SPACING;
  // Whole pixels for every item's corner: soft edges otherwise.
  const Rect rect =
      Rect::from_min_size(ctx_.snap(Vec2{aligned_x(align_, max_rect_, size.x), cursor_}), size);
  take(rect);
  return rect;
}

std::string Column::child_id(std::string_view what) {
  return id_ + "/" + std::to_string(children_++) + ":" + std::string(what);
}

Rect Column::allocate(Vec2 size) { return place(size); }

void Column::label(std::string_view text, const TextStyle& style) {
  draw_label(text, style, SIZE_MAX);
}

void Column::label_within(std::string_view text, const TextStyle& style, float room_below) {
  const float used = cursor_ + (any_item_ ? ITEM_SPACING : 0) - top_;
  const float room = max_rect_.height() - used - room_below;
  const float lines = std::floor(room / style.font.size);
  draw_label(text, style, lines < 1 ? 1 : static_cast<size_t>(lines));
}

void Column::draw_label(std::string_view text, const TextStyle& style, size_t max_lines) {
  ImFont* font = ctx_.font(style.font);
  const float size = style.font.size;
  auto lines = lay_out_text(ctx_, font, size, text, max_rect_.width());
  std::string cut_line;
  if (lines.size() > max_lines) {
    lines.resize(max_lines);
    cut_line = with_ellipsis(ctx_, font, size, lines.back().text, max_rect_.width());
    lines.back() = {cut_line, text_width(ctx_, font, size, cut_line)};
  }
  float width = 0;
  for (const auto& line : lines) width = std::max(width, line.width);
  const Rect rect = place({width, size * static_cast<float>(lines.size())});
  float y = rect.min.y;
  for (const auto& line : lines) {
    draw_text_line(ctx_, font, size, {aligned_x(align_, rect, line.width), y}, line.text,
                   style.color);
    y += size;
  }
  if (!cut_line.empty()) {
    // What is on the screen: the lines shown, the last one cut.
    std::string shown;
    for (const auto& line : lines) shown.append(shown.empty() ? "" : "\n").append(line.text);
    record(ctx_, DrawnText{shown, style.font, style.color, rect});
    return;
  }
  record(ctx_, DrawnText{std::string(text), style.font, style.color, rect});
}

bool Column::button(std::string_view text, const ButtonStyle& style) {
  ImFont* font = ctx_.font(style.text.font);
  const float scale = ctx_.pixels_per_point();
  const ImVec2 text_px = font->CalcTextSizeA(style.text.font.size * scale, FLT_MAX, 0, text.data(),
                                             text.data() + text.size());
  const Vec2 text_size{text_px.x / scale, style.text.font.size};
  const Vec2 size{std::max(style.min_size.x, text_size.x + 2 * BUTTON_PADDING.x),
                  std::max(style.min_size.y, text_size.y + 2 * BUTTON_PADDING.y)};

  const Rect rect = place(size);
  const ImVec2 min_px = to_pixels(ctx_, rect.min);
  const ImVec2 max_px = to_pixels(ctx_, rect.max);
  // Dear ImGui senses the pointer on an item that draws nothing; the looks are drawn here, the
  // focus ring among them.
  ImGui::SetCursorScreenPos(min_px);
  const std::string id = child_id("button:" + std::string(text));
  const Context::ButtonFocus focus = ctx_.next_button();
  const bool clicked =
      ImGui::InvisibleButton(id.c_str(), {max_px.x - min_px.x, max_px.y - min_px.y}) ||
      focus.pressed;
  const bool held = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();

  Painter painter(ctx_);
  if (style.fill) {
    const Stroke outline = style.outline.value_or(held      ? DARK_BUTTON_OUTLINES.held
                                                  : hovered ? DARK_BUTTON_OUTLINES.hovered
                                                            : DARK_BUTTON_OUTLINES.idle);
    painter.rect_filled(rect, style.rounding, *style.fill);
    if (outline.width > 0) painter.rect_stroke(rect, style.rounding, outline);
  }
  painter.text_centered(rect.center(), text, style.text.font, style.text.color);
  if (focus.focused) {
    painter.rect_stroke(rect.expand(FOCUS_RING_GAP), style.rounding + FOCUS_RING_GAP, FOCUS_RING);
  }
  record(ctx_, DrawnButton{std::string(text), rect});
  return clicked;
}

void Column::add_column(Align align, const std::function<void(Column&)>& content) {
  const float start = cursor_ + (any_item_ ? ITEM_SPACING : 0);
  Column child(ctx_, Rect{{max_rect_.min.x, start}, max_rect_.max}, align, child_id("scope"));
  content(child);
  const Rect used = child.min_rect();
  if (align == Align::Center) {
    // The column is placed from its height: when that changed, draw again at once.
    const Vec2 measured{used.width(), child.cursor_ - child.top_};
    const auto before = ctx_.remembered_size(child.id_);
    if (!before || std::abs(before->y - measured.y) > 0.5f) {
      ctx_.remember_size(child.id_, measured);
      ctx_.note_layout_changed();
    }
  }
  const Rect taken{{used.min.x, start}, {used.max.x, std::max(used.max.y, start)}};
  take(taken);
}

void Column::add_frame(const Frame& frame, const std::function<void(Column&)>& content) {
  const float start = cursor_ + (any_item_ ? ITEM_SPACING : 0);
  const Rect outer{{max_rect_.min.x, start}, max_rect_.max};
  Column inner(ctx_, outer.shrink(frame.margin), align_, child_id("frame"));

  // The background goes under the content, which is drawn first.
  ImDrawList& list = draw_list();
  const bool over_clear = list.VtxBuffer.Size == 0 && ctx_.clear_color() == frame.fill;
  list.ChannelsSplit(2);
  list.ChannelsSetCurrent(1);
  content(inner);
  list.ChannelsSetCurrent(0);
  const Rect filled = inner.min_rect().expand(frame.margin);
  if (over_clear) {
    // The renderer's clear already painted it.
    record(ctx_, DrawnRect{filled, 0, frame.fill, Stroke{}});
  } else {
    Painter(ctx_).rect_filled(filled, 0, frame.fill);
  }
  list.ChannelsMerge();
  take(filled);
}

}  // namespace ovelt::app::toolkit

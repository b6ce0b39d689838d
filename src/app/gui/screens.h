// The screen of each status: the header with the status dot, the texts and the buttons, and
// the colours and styles that the window's screens share.
#pragma once

#include <string_view>

#include "gui/app.h"
#include "toolkit/column.h"

namespace ovelt::app {

inline constexpr toolkit::Color32 COLOR_BACKGROUND = toolkit::Color32::from_rgb(14, 15, 17);
inline constexpr toolkit::Color32 COLOR_ACCENT = toolkit::Color32::from_rgb(79, 195, 247);
inline constexpr toolkit::Color32 COLOR_HEADING = toolkit::Color32::from_rgb(238, 238, 238);
inline constexpr toolkit::Color32 COLOR_BODY = toolkit::Color32::from_rgb(160, 164, 171);
inline constexpr toolkit::Color32 COLOR_DIM = toolkit::Color32::from_rgb(106, 110, 117);
inline constexpr toolkit::Color32 COLOR_ERROR = toolkit::Color32::from_rgb(255, 122, 122);
inline constexpr toolkit::Color32 COLOR_CODE_BOX = toolkit::Color32::from_rgb(28, 30, 34);

// The font family of headings and the code digits.
toolkit::FontFamily bold_family();

void heading_label(toolkit::Column& column, std::string_view text);
void body_label(toolkit::Column& column, std::string_view text, toolkit::Color32 color);
bool primary_button(toolkit::Column& column, std::string_view text);
bool secondary_button(toolkit::Column& column, std::string_view text);

// Connected or not: PAUSED is its negation; the tray's Connect to tablet mark follows.
void set_connected(App& app, bool connected);

// The status dot's colour for the pulse factor k: each premultiplied channel of the accent
// colour times k, plus 0.5, clamped and truncated, so that the whole dot fades; given in the
// straight alpha it is drawn with.
toolkit::Color32 dot_color(float k);
// The pulse factor at input time t: 1 unless searching.
float pulse_factor(const Status& status, double t);

// The Streaming screen's frame-rate sample.
void sample_frame_rate(App& app, platform::Instant now);

void draw_status_screen(const Status& status, App& app, toolkit::Column& column);

}  // namespace ovelt::app

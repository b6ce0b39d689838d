#include "toolkit/drawn_record.h"

#include <cmath>

#include "log/log.h"
#include "platform/files.h"
#include "platform/system.h"

namespace ovelt::app::toolkit {
namespace {

// Whole pixels, as a pointer is placed.
std::string pixels(float logical, float pixels_per_point) {
  return std::to_string(std::lround(logical * pixels_per_point));
}

// One line whatever the text holds: the backslash, line breaks, tabs and other control
// characters escaped as \\, \n, \r, \t and \xNN; cut at a character's start.
void append_escaped(std::string& out, std::string_view text) {
  if (text.size() > DRAWN_RECORD_MAX_TEXT) {
    size_t end = DRAWN_RECORD_MAX_TEXT;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char DIGITS[] = "0123456789abcdef";
      out += "\\x";
      out += DIGITS[byte >> 4];
      out += DIGITS[byte & 0xF];
    } else {
      out += c;
    }
  }
}

void append_item(std::string& out, std::string_view kind, const Rect& rect, std::string_view text,
                 float pixels_per_point) {
  out += kind;
  for (const float edge : {rect.min.x, rect.min.y, rect.max.x, rect.max.y}) {
    out += ' ';
    out += pixels(edge, pixels_per_point);
  }
  out += ' ';
  append_escaped(out, text);
  out += '\n';
}

}  // namespace

// The record, one item a line in the order drawn, coordinates in the client area's physical
// pixels (left, top, right, bottom; what a pointer is moved to), rounded:
//   window <width> <height>                        the client area
//   text <left> <top> <right> <bottom> <text>      a label or a text centred on a point
//   button <left> <top> <right> <bottom> <label>   a button (its label is drawn as a text too)
//   cut                                            the items after DRAWN_RECORD_MAX_ITEMS
// Texts are escaped as append_escaped says. Shapes are left out: the tests need the words.
std::string format_drawn_record(std::span<const Drawn> drawn, float pixels_per_point,
                                Vec2 client_size) {
  std::string out = "window " + pixels(client_size.x, 1) + " " + pixels(client_size.y, 1) + "\n";
  size_t items = 0;
  for (const Drawn& item : drawn) {
    const auto* text = std::get_if<DrawnText>(&item);
    const auto* button = std::get_if<DrawnButton>(&item);
    if (text == nullptr && button == nullptr) continue;
    if (items++ == DRAWN_RECORD_MAX_ITEMS) {
      out += "cut\n";
      break;
    }
    if (text != nullptr) {
      append_item(out, "text", text->rect, text->text, pixels_per_point);
    } else {
      append_item(out, "button", button->rect, button->label, pixels_per_point);
    }
  }
  return out;
}

std::optional<DrawnRecordFile> DrawnRecordFile::from_environment() {
  auto path = platform::env_path(DRAWN_RECORD_VARIABLE);
  if (!path || path->empty()) return std::nullopt;
  return DrawnRecordFile(std::move(*path));
}

void DrawnRecordFile::write(std::span<const Drawn> drawn, float pixels_per_point,
                            Vec2 client_size) {
  std::string record = format_drawn_record(drawn, pixels_per_point, client_size);
  if (record == written_) return;
  // A new file moved over the old one: a reader never sees half a record.
  if (const auto replaced = platform::replace_file(path_, record); !replaced) {
    // Logged once; the next frame tries again.
    if (!failure_logged_) base::log_line("çizim kaydı yazılamadı: " + replaced.error().text);
    failure_logged_ = true;
    return;
  }
  written_ = std::move(record);
}

}  // namespace ovelt::app::toolkit

// The drawn record as a file: what the window shows, as texts and buttons, for the tests that
// drive the real window (they find screens and buttons by their text instead of their pixels).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/context.h"

namespace ovelt::app::toolkit {

// The environment value naming the file; without it nothing is written.
inline constexpr std::string_view DRAWN_RECORD_VARIABLE = "OVELT_DRAWN_RECORD";

// At most this many items are written, each text cut to this many bytes: the file stays small
// whatever a text from outside holds.
inline constexpr size_t DRAWN_RECORD_MAX_ITEMS = 200;
inline constexpr size_t DRAWN_RECORD_MAX_TEXT = 300;

// The record's text (format in drawn_record.cpp). `client_size` in physical pixels; the items'
// logical rectangles are scaled by `pixels_per_point`.
std::string format_drawn_record(std::span<const Drawn> drawn, float pixels_per_point,
                                Vec2 client_size);

// The file that the window loop keeps up to date, rewritten only when a frame's record differs
// from the last one written.
class DrawnRecordFile {
 public:
  // The file that $OVELT_DRAWN_RECORD names, or nothing when it is not set.
  static std::optional<DrawnRecordFile> from_environment();
  explicit DrawnRecordFile(std::string path) : path_(std::move(path)) {}

  void write(std::span<const Drawn> drawn, float pixels_per_point, Vec2 client_size);

 private:
  std::string path_;
  std::string written_;
  bool failure_logged_ = false;
};

}  // namespace ovelt::app::toolkit

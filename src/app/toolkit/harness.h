// Frames of window content over a toolkit context without a screen: what the window's tests
// run, feeding input and reading back what each frame drew.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/run.h"

namespace ovelt::app::toolkit {

struct Pointer {
  std::optional<Vec2> position;  // logical; nothing is outside the window
  bool primary_down = false;
};

class Harness {
 public:
  explicit Harness(Vec2 display = {460, 360}, float pixels_per_point = 1);

  Context& ctx() { return ctx_; }

  // Runs one frame and returns what it drew.
  const std::vector<Drawn>& frame(WindowContent& content, FrameInput input = {},
                                  Pointer pointer = {});
  // A click of the primary button at a point: a frame with it down, then one with it up.
  const std::vector<Drawn>& click(WindowContent& content, Vec2 at, double time = 0);
  const std::vector<Drawn>& drawn() const { return drawn_; }

 private:
  Context ctx_;
  Vec2 display_;
  float pixels_per_point_;
  std::vector<Drawn> drawn_;
};

}  // namespace ovelt::app::toolkit

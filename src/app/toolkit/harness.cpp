/*
 * Runs window content through run_frame with made-up display, pointer and frame-time values,
 * collecting the drawn items in one vector that each frame refills.
 */
#include "toolkit/harness.h"

#include "imgui.h"

namespace ovelt::app::toolkit {

Harness::Harness(Vec2 display, float pixels_per_point)
    : display_(display), pixels_per_point_(pixels_per_point) {
  ctx_.record = &drawn_;
}

const std::vector<Drawn>& Harness::frame(WindowContent& content, FrameInput input,
                                         Pointer pointer) {
  // Also makes this harness's ImGui context current, so GetIO must come after it.
  ctx_.prepare_fonts(pixels_per_point_);
  ImGuiIO& io = ImGui::GetIO();
  // Physical pixels: at scale 1.5, 460 x 360 points become 690 x 540.
  io.DisplaySize = ImVec2(display_.x * pixels_per_point_, display_.y * pixels_per_point_);
  io.DeltaTime = 1.0f / 60;
  io.MousePos = pointer.position ? ImVec2(pointer.position->x * pixels_per_point_,
                                          pointer.position->y * pixels_per_point_)
                                 : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = pointer.primary_down;
  drawn_.clear();
  run_frame(ctx_, content, std::move(input), display_);
  return drawn_;
}

// Returns the release frame's items only; the press frame's are cleared by then.
const std::vector<Drawn>& Harness::click(WindowContent& content, Vec2 at, double time) {
  frame(content, FrameInput{time, {}, false}, Pointer{at, true});
  return frame(content, FrameInput{time, {}, false}, Pointer{at, false});
}

}  // namespace ovelt::app::toolkit

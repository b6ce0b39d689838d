// The program's icon, drawn by code at any size: shapes with soft (one pixel) edges, laid over
// each other on a transparent background.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "gui/icon.h"

namespace ovelt::app {
namespace {

constexpr uint32_t kSize = 64;

struct Rgb {
  uint8_t r, g, b;
};

// A rounded rectangle from (left, top) to (right, bottom), in pixel edges.
struct Shape {
  float left, top, right, bottom, radius;
  Rgb color;
};

constexpr Rgb kFrameWhite{0xFC, 0xFC, 0xFB};
constexpr Rgb kOutline{0x5F, 0x66, 0x73};  // dark enough for a light background
constexpr Rgb kMonitorScreen{0x8F, 0xD2, 0xE7};
constexpr Rgb kNeckGrey{0xC0, 0xC4, 0xCC};
constexpr Rgb kTabletBody{0x52, 0x5B, 0x69};
constexpr Rgb kTabletScreen{0xB1, 0xEF, 0xF8};
constexpr Rgb kTabletScreenTop{0x9C, 0xDD, 0xE9};

// Back to front, in the 64-pixel picture's units. The white parts get a dark ring along their
// outer edge, drawn over what lies on them.
struct Layer {
  Shape shape;
  bool ringed = false;
};
constexpr Layer kLayers[] = {
    {{4, 9, 55, 46, 4, kFrameWhite}},         // the monitor's frame, its bottom border wider
    {{6, 12, 51, 39, 1.5f, kMonitorScreen}},  // the monitor's screen
    {{4, 9, 55, 46, 4, kOutline}, true},      // the frame's edge
    {{24, 46, 36, 50, 0, kNeckGrey}},         // the neck
    {{19, 50, 37, 54, 1.5f, kFrameWhite}},    // the foot
    {{19, 50, 37, 54, 1.5f, kOutline}, true},
    {{36, 22, 60, 55, 4, kTabletBody}},    // the tablet, upright, over the lower right corner
    {{39, 25, 58, 52, 1, kTabletScreen}},  // the tablet's screen
    {{39, 25, 58, 26.5f, 1, kTabletScreenTop}},
    {{47, 52.5f, 49, 54.5f, 1, kNeckGrey}},  // the dot on the tablet's bottom border
};

// Drawn at another size, the edges go to whole pixels: small icons stay crisp.
Shape scaled(const Shape& shape, float scale) {
  if (scale == 1) return shape;
  const auto edge = [scale](float v) { return std::round(v * scale); };
  return {edge(shape.left),   edge(shape.top),      edge(shape.right),
          edge(shape.bottom), shape.radius * scale, shape.color};
}

Shape inset(const Shape& shape, float by) {
  return {shape.left + by,
          shape.top + by,
          shape.right - by,
          shape.bottom - by,
          std::max(0.0f, shape.radius - by),
          shape.color};
}

// A shape, or the ring between it and the same shape moved in by `ring_width`.
struct Piece {
  Shape outer;
  std::optional<Shape> inner;
};

// How much of the pixel at (x, y) the shape covers: the signed distance of the pixel's centre
// to the rounded rectangle, turned into a one-pixel ramp.
float coverage(const Shape& shape, float x, float y) {
  const float cx = (shape.left + shape.right) / 2;
  const float cy = (shape.top + shape.bottom) / 2;
  const float half_w = (shape.right - shape.left) / 2 - shape.radius;
  const float half_h = (shape.bottom - shape.top) / 2 - shape.radius;
  const float dx = std::max(std::abs(x - cx) - half_w, 0.0f);
  const float dy = std::max(std::abs(y - cy) - half_h, 0.0f);
  const float outside = std::hypot(dx, dy) - shape.radius;
  const float inside =
      std::min(std::max(std::abs(x - cx) - half_w, std::abs(y - cy) - half_h), 0.0f);
  const float distance = outside + inside;
  return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

}  // namespace

AppIcon app_icon() { return app_icon_at(kSize); }

AppIcon app_icon_at(uint32_t size) {
  const float scale = static_cast<float>(size) / kSize;
  // One pixel at 64 and above, at least one pixel when drawn smaller.
  const float outline = std::max(1.0f, 1.0f / scale) * scale;
  std::vector<Piece> pieces;
  for (const Layer& layer : kLayers) {
    const Shape shape = scaled(layer.shape, scale);
    pieces.push_back({shape, layer.ringed ? std::optional(inset(shape, outline)) : std::nullopt});
  }
  AppIcon icon{std::vector<uint8_t>(static_cast<size_t>(size) * size * 4, 0), size, size};
  for (uint32_t row = 0; row < size; ++row) {
    for (uint32_t column = 0; column < size; ++column) {
      float r = 0, g = 0, b = 0, a = 0;  // premultiplied while shapes are laid on
      const float x = static_cast<float>(column) + 0.5f, y = static_cast<float>(row) + 0.5f;
      for (const Piece& piece : pieces) {
        const Shape& shape = piece.outer;
        float cover = coverage(shape, x, y);
        if (piece.inner) cover = std::max(0.0f, cover - coverage(*piece.inner, x, y));
        if (cover <= 0) continue;
        r = shape.color.r / 255.0f * cover + r * (1 - cover);
        g = shape.color.g / 255.0f * cover + g * (1 - cover);
        b = shape.color.b / 255.0f * cover + b * (1 - cover);
        a = cover + a * (1 - cover);
      }
      uint8_t* pixel = &icon.pixels[(static_cast<size_t>(row) * size + column) * 4];
      if (a > 0) {
        pixel[0] = static_cast<uint8_t>(std::lround(std::min(r / a, 1.0f) * 255));
        pixel[1] = static_cast<uint8_t>(std::lround(std::min(g / a, 1.0f) * 255));
        pixel[2] = static_cast<uint8_t>(std::lround(std::min(b / a, 1.0f) * 255));
        pixel[3] = static_cast<uint8_t>(std::lround(a * 255));
      }
    }
  }
  return icon;
}

}  // namespace ovelt::app

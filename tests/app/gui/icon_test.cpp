#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gui/icon.h"

namespace ovelt {
namespace {

using app::app_icon;

struct Pixel {
  uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

Pixel at(const app::AppIcon& icon, uint32_t column, uint32_t row) {
  const uint8_t* p = &icon.pixels[(row * icon.width + column) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(AppIcon, TwoCallsGiveIndependentEqualCopies) {
  app::AppIcon first = app_icon();
  const app::AppIcon second = app_icon();
  EXPECT_EQ(first.width, 64u);
  EXPECT_EQ(first.height, 64u);
  ASSERT_EQ(first.pixels.size(), 16384u);
  EXPECT_EQ(first.pixels, second.pixels);
  first.pixels[0] = 1;
  EXPECT_NE(first.pixels, app_icon().pixels);
}

TEST(AppIcon, AMonitorWithATabletInFrontOfItsLowerRightCorner) {
  const app::AppIcon icon = app_icon();
  struct Sample {
    const char* what;
    uint32_t column, row;
    Pixel expected;
  };
  const Sample samples[] = {
      {"background", 0, 0, {0, 0, 0, 0}},
      {"background below the monitor", 8, 60, {0, 0, 0, 0}},
      {"monitor frame", 5, 25, {0xFC, 0xFC, 0xFB, 255}},
      {"monitor bottom border", 20, 42, {0xFC, 0xFC, 0xFB, 255}},
      {"monitor screen", 20, 20, {0x8F, 0xD2, 0xE7, 255}},
      {"neck", 30, 47, {0xC0, 0xC4, 0xCC, 255}},
      {"foot", 22, 52, {0xFC, 0xFC, 0xFB, 255}},
      {"tablet body", 37, 40, {0x52, 0x5B, 0x69, 255}},
      {"tablet screen", 48, 40, {0xB1, 0xEF, 0xF8, 255}},
      {"tablet over the monitor", 45, 30, {0xB1, 0xEF, 0xF8, 255}},
  };
  for (const auto& s : samples) EXPECT_EQ(at(icon, s.column, s.row), s.expected) << s.what;
  // The top edge of the tablet's screen is a little darker than the rest of it.
  const Pixel top = at(icon, 48, 25);
  EXPECT_LT(top.r + top.g + top.b, 0xB1 + 0xEF + 0xF8);
  // Soft edges: the monitor frame's rounded corner is partly covered.
  const Pixel corner = at(icon, 4, 10);
  EXPECT_GT(corner.a, 0);
  EXPECT_LT(corner.a, 254);
}

// The relative luminance contrast of two sRGB colours (1 to 21).
double contrast(Pixel a, Pixel b) {
  const auto luminance = [](Pixel p) {
    const auto linear = [](uint8_t c) {
      const double v = c / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p.r) + 0.7152 * linear(p.g) + 0.0722 * linear(p.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Pixel over(Pixel top, Pixel background) {
  const auto mix = [&](uint8_t t, uint8_t b) {
    return static_cast<uint8_t>(std::lround((t * top.a + b * (255 - top.a)) / 255.0));
  };
  return {mix(top.r, background.r), mix(top.g, background.g), mix(top.b, background.b), 255};
}

TEST(AppIcon, TheMonitorsEdgeStandsOutOnLightAndDarkTaskbarsAtEverySize) {
  const Pixel light{0xF3, 0xF3, 0xF3, 255};  // a light taskbar
  const Pixel dark{0x20, 0x20, 0x20, 255};   // a dark one
  for (const uint32_t size : {16u, 24u, 32u, 48u, 64u, 256u}) {
    const app::AppIcon icon = app::app_icon_at(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.pixels.size(), size * size * 4);
    // Across the monitor's left edge and down from its top edge (middle row and a column of
    // the frame, away from the tablet): within the first three pixels that the icon covers
    // (four units of the 64-pixel picture when larger), one stands out from each background.
    for (const Pixel background : {light, dark}) {
      SCOPED_TRACE(testing::Message() << size << " px on #" << std::hex << int{background.r});
      const auto edge_contrast = [&](auto pixel_at) {
        uint32_t first = 0;
        while (first < size && pixel_at(first).a == 0) ++first;
        double best = 1;
        const uint32_t depth = std::max(3u, size * 4 / 64);
        for (uint32_t i = first; i < std::min(size, first + depth); ++i) {
          best = std::max(best, contrast(over(pixel_at(i), background), background));
        }
        return best;
      };
      const uint32_t row = size * 27 / 64, column = size * 20 / 64;
      EXPECT_GE(edge_contrast([&](uint32_t x) { return at(icon, x, row); }), 3.0);
      EXPECT_GE(edge_contrast([&](uint32_t y) { return at(icon, column, y); }), 3.0);
    }
  }
  // At 64 px it is the picture the window and the tray show.
  EXPECT_EQ(app::app_icon_at(64).pixels, app_icon().pixels);
}

}  // namespace
}  // namespace ovelt

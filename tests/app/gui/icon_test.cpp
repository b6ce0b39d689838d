#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ovelt

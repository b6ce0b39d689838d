// The window placement arithmetic of a pull.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/window_pull.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using platform::Point;
using platform::Rect;

TEST(WindowPlacement, KeepsTheFractionOfTheFreeSpace) {
  const Rect primary{0, 0, 1920, 1040};
  const Rect tablet{1920, 0, 3200, 800};
  const struct {
    const char* name;
    Rect normal, source, destination;
    Point offset;
    Rect expected;
  } cases[] = {
      {"onto the tablet", {100, 50, 1100, 650}, primary, tablet, {0, 0}, {1950, 22, 2950, 622}},
      {"taskbar on the left",
       {52, 0, 1052, 600},
       {48, 0, 1920, 1080},
       tablet,
       {48, 0},
       {1888, 0, 2888, 600}},
      {"wider than the destination",
       {50, 100, 1850, 700},
       primary,
       tablet,
       {0, 0},
       {1920, 45, 3200, 645}},
      {"no free width, left edge inside",
       {5, 0, 1285, 600},
       {0, 0, 1280, 800},
       {1920, 0, 3840, 1080},
       {0, 0},
       {2560, 0, 3840, 600}},
      {"no free width, left edge at the edge",
       {0, 0, 1280, 600},
       {0, 0, 1280, 800},
       {1920, 0, 3840, 1080},
       {0, 0},
       {1920, 0, 3200, 600}},
      {"no free width, left edge outside",
       {-10, 0, 1270, 600},
       {0, 0, 1280, 800},
       {1920, 0, 3840, 1080},
       {0, 0},
       {1920, 0, 3200, 600}},
      {"back to the primary",
       {2000, 100, 2600, 500},
       tablet,
       primary,
       {0, 0},
       {155, 160, 755, 560}},
      {"beyond the free space",
       {1900, 900, 2400, 1300},
       primary,
       tablet,
       {0, 0},
       {2700, 400, 3200, 800}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_window(c.normal, c.source, c.destination, c.offset), c.expected) << c.name;
  }
}

TEST(WindowPlacement, RectangleText) {
  EXPECT_EQ(rect_text({1920, 0, 3200, -800}), "{left: 1920, top: 0, right: 3200, bottom: -800}");
}

}  // namespace
}  // namespace ovelt

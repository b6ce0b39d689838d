// What the virtual screen does on a system without the virtual display driver (as under Wine).
#include <gtest/gtest.h>

#include "display/display_query.h"
#include "display/display_scale.h"
#include "display/mode_offer.h"
#include "display/rotation.h"
#include "display/virtual_screen.h"
#include "support/test_env.h"
#include "texts/texts.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::screen;

namespace {

TEST(WithoutTheDriver, TheVirtualDisplayIsNotFound) {
  EXPECT_EQ(find_virtual_display(), std::nullopt);
}

TEST(WithoutTheDriver, AddingTheScreenReportsTheDriverMissing) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  const auto added = add_virtual_screen(1920, 1080);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, text(TextId::DriverMissing));
}

TEST(WithoutTheDriver, RemovingTheScreenDoesNothing) {
  testkit::TempDir appdata;
  testkit::ScopedEnv env("APPDATA", appdata.path());
  remove_virtual_screen();
}

TEST(UnknownDisplay, QueriesGiveNothing) {
  const std::string bogus = "\\\\.\\OVELT_NO_SUCH_DISPLAY";
  EXPECT_EQ(step_display_scale(bogus, +1), std::nullopt);
  EXPECT_EQ(step_display_scale(bogus, -1), std::nullopt);
  EXPECT_EQ(dxgi_rotation(bogus), std::nullopt);
  EXPECT_FALSE(display_offers_mode(bogus, 1920, 1080));
  EXPECT_EQ(display_rect(bogus), DisplayRect{});
  EXPECT_EQ(display_device(bogus, 0), std::nullopt);
}

TEST(RealDesktop, EnumeratingDisplaysAndOutputsDoesNotFail) {
  // Whatever the system lists, walking it must end; the right edge of the desktop comes from
  // attached displays only.
  (void)rightmost_desktop_edge("");
  for (uint32_t i = 0; i < 64; ++i) {
    if (!display_device(std::nullopt, i)) break;
  }
}

}  // namespace
}  // namespace ovelt

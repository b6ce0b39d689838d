// The display calls of the virtual screen on a real Wine desktop: the primary display through
// the same queries, mode changes, DXGI walks and display-configuration packets that the virtual
// screen uses. They run under wine_desktop_test.sh, which starts an X server and a prefix of
// their own for them (a mode change here must not reach the prefix of the other tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/display_query.h"
#include "display/display_scale.h"
#include "display/mode_offer.h"
#include "display/rotation.h"
#include "display/virtual_screen.h"
#include "platform/display.h"
#include "platform/display_config.h"
#include "platform/files.h"
#include "platform/unicode.h"
#include "support/test_env.h"
#include "support/test_log.h"
#include "texts/texts.h"

namespace ovelt {

using namespace ovelt::base;
using namespace ovelt::screen;

namespace {

struct Size {
  uint32_t width;
  uint32_t height;
  auto operator<=>(const Size&) const = default;
};

class WineDesktop : public testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::get_env("OVELT_TEST_WINE_DESKTOP")) {
      GTEST_SKIP() << "runs on the desktop that wine_desktop_test.sh starts";
    }
    const auto adapter = display_device(std::nullopt, 0);
    ASSERT_TRUE(adapter.has_value());
    primary_ = utf16_until_nul(adapter->device_name);
    const auto size = display_size(primary_);
    original_ = Size{size.width, size.height};
    ASSERT_GT(original_.width, 0u);
    ASSERT_GT(original_.height, 0u);
  }

  void TearDown() override {
    if (primary_.empty()) return;
    if (display_size(primary_) != DisplaySize{original_.width, original_.height}) {
      (void)attach_display(primary_, original_.width, original_.height, 0);
    }
  }

  // The sizes that EnumDisplaySettingsW lists for the primary display, each once.
  std::set<Size> listed_sizes() const {
    std::set<Size> sizes;
    const std::u16string wide = wide_name(primary_);
    for (uint32_t i = 0;; ++i) {
      const auto mode = platform::enum_display_settings(wide.c_str(), i);
      if (!mode) break;
      sizes.insert(Size{mode->pels_width, mode->pels_height});
    }
    return sizes;
  }

  testkit::TestLog log_;
  std::string primary_;
  Size original_{};
};

TEST_F(WineDesktop, TheDisplayDeviceAndItsMonitorAreListed) {
  EXPECT_EQ(primary_, "\\\\.\\DISPLAY1");
  const auto adapter = display_device(std::nullopt, 0);
  ASSERT_TRUE(adapter.has_value());
  EXPECT_NE(adapter->state_flags & platform::WIN_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, 0u);
  EXPECT_EQ(display_device(std::nullopt, 1), std::nullopt);

  const auto monitor = display_device(primary_, 0);
  ASSERT_TRUE(monitor.has_value());
  EXPECT_EQ(utf16_until_nul(monitor->device_name), primary_ + "\\Monitor0");
  const std::string monitor_id = utf16_until_nul(monitor->device_id);
  EXPECT_TRUE(monitor_id.starts_with("MONITOR\\")) << monitor_id;
  EXPECT_EQ(display_device(primary_, 1), std::nullopt);

  // Wine's monitor is not the virtual display driver's.
  EXPECT_FALSE(has_virtual_monitor(primary_));
  EXPECT_EQ(find_virtual_display(), std::nullopt);
}

TEST_F(WineDesktop, CurrentModeAndRectangleAgreeWithTheModeList) {
  const auto mode = current_mode(primary_);
  EXPECT_EQ(mode.position_x, 0);
  EXPECT_EQ(mode.position_y, 0);
  EXPECT_EQ(mode.display_orientation, 0u);
  EXPECT_EQ(display_rect(primary_), (DisplayRect{0, 0, static_cast<int32_t>(original_.width),
                                                 static_cast<int32_t>(original_.height)}));

  const auto sizes = listed_sizes();
  EXPECT_GT(sizes.size(), 1u) << "the desktop lists only its own size";
  EXPECT_TRUE(sizes.contains(original_));
  for (const auto& size : sizes) {
    EXPECT_TRUE(display_offers_mode(primary_, size.width, size.height));
    EXPECT_TRUE(display_offers_mode(primary_, size.height, size.width));
  }
  EXPECT_FALSE(display_offers_mode(primary_, original_.width + 1, original_.height));

  // The only screen of the desktop: its right edge, or nothing once it is excluded.
  EXPECT_EQ(rightmost_desktop_edge(""), static_cast<int32_t>(original_.width));
  EXPECT_EQ(rightmost_desktop_edge(primary_), 0);
}

TEST_F(WineDesktop, TheDxgiOutputIsThePrimaryDisplay) {
  std::vector<std::pair<uint32_t, uint32_t>> outputs;
  platform::DxgiOutputDesc desc{};
  std::optional<uint32_t> vendor;
  walk_dxgi_outputs([&](uint32_t adapter_index, uint32_t output_index,
                        const platform::DxgiAdapter& adapter, const platform::DxgiOutputDesc& d) {
    outputs.emplace_back(adapter_index, output_index);
    desc = d;
    vendor = adapter.vendor_id();
    return false;
  });
  ASSERT_EQ(outputs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
  EXPECT_EQ(utf16_until_nul(desc.device_name), primary_);
  EXPECT_EQ(desc.left, 0);
  EXPECT_EQ(desc.top, 0);
  EXPECT_EQ(desc.right, static_cast<int32_t>(original_.width));
  EXPECT_EQ(desc.bottom, static_cast<int32_t>(original_.height));
  EXPECT_TRUE(vendor.has_value());

  EXPECT_EQ(dxgi_rotation(primary_), (DxgiState{0, static_cast<int32_t>(original_.width),
                                                static_cast<int32_t>(original_.height)}));
  EXPECT_TRUE(wait_for_rotation(primary_, 0));
  EXPECT_EQ(dxgi_rotation(primary_ + "\\Monitor0"), std::nullopt);
}

TEST_F(WineDesktop, ModeChangesToAListedSizeAndBack) {
  const auto sizes = listed_sizes();
  const auto other = std::find_if(sizes.begin(), sizes.end(), [&](const Size& size) {
    return size.width != original_.width && size.height != original_.height;
  });
  ASSERT_NE(other, sizes.end());
  const Size changed = *other;

  // Stored for the display with no reset, then applied for all displays.
  ASSERT_TRUE(attach_display(primary_, changed.width, changed.height, 0)) << log_.text();
  EXPECT_EQ(display_size(primary_), (DisplaySize{changed.width, changed.height}));
  EXPECT_EQ(display_rect(primary_), (DisplayRect{0, 0, static_cast<int32_t>(changed.width),
                                                 static_cast<int32_t>(changed.height)}));
  EXPECT_EQ(dxgi_rotation(primary_), (DxgiState{0, static_cast<int32_t>(changed.width),
                                                static_cast<int32_t>(changed.height)}));
  EXPECT_EQ(rightmost_desktop_edge(""), static_cast<int32_t>(changed.width));

  ASSERT_TRUE(attach_display(primary_, original_.width, original_.height, 0)) << log_.text();
  EXPECT_EQ(display_size(primary_), (DisplaySize{original_.width, original_.height}));
  EXPECT_EQ(dxgi_rotation(primary_), (DxgiState{0, static_cast<int32_t>(original_.width),
                                                static_cast<int32_t>(original_.height)}));
  EXPECT_EQ(log_.messages(), std::vector<std::string>{});
}

TEST_F(WineDesktop, AStoredModeWaitsForTheApply) {
  const auto sizes = listed_sizes();
  const auto other = std::find_if(sizes.begin(), sizes.end(), [&](const Size& size) {
    return size.width != original_.width && size.height != original_.height;
  });
  ASSERT_NE(other, sizes.end());
  const std::u16string wide = wide_name(primary_);
  const auto record = display_mode_record(DisplayModeChange{1, other->width, other->height, 0}, 0);

  ASSERT_EQ(platform::change_display_settings_ex(
                wide.c_str(), record, platform::WIN_CDS_UPDATEREGISTRY | platform::WIN_CDS_NORESET),
            platform::WIN_DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(display_size(primary_), (DisplaySize{original_.width, original_.height}));
  ASSERT_EQ(platform::apply_display_settings(), platform::WIN_DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(display_size(primary_), (DisplaySize{other->width, other->height}));
}

TEST_F(WineDesktop, AnUnlistedSizeIsRefusedAndLoggedWithBothResults) {
  // DISP_CHANGE_BADMODE from the store; the apply that follows it still runs and succeeds.
  EXPECT_FALSE(attach_display(primary_, original_.width + 1, original_.height + 1, 0));
  EXPECT_EQ(log_.messages(), std::vector<std::string>{"ekran ayarı olmadı: -2 0"});
  EXPECT_EQ(display_size(primary_), (DisplaySize{original_.width, original_.height}));
}

TEST_F(WineDesktop, RotationIsRefusedAndTheStepMovesOn) {
  // Wine lists no turned modes, so every orientation but 0 is refused; the rotation step logs
  // the refusal, does not wait for DXGI and takes the requested rotation as the current one.
  for (QuarterTurns requested : {QuarterTurns{1}, QuarterTurns{2}, QuarterTurns{3}}) {
    const size_t before = log_.messages().size();
    QuarterTurns current = 0;
    follow_requested_rotation(primary_, original_.width, original_.height, current, requested);
    EXPECT_EQ(current, requested);
    const auto messages = log_.messages();
    EXPECT_EQ(
        std::vector<std::string>(messages.begin() + static_cast<ptrdiff_t>(before), messages.end()),
        (std::vector<std::string>{
            "ekran ayarı olmadı: -2 0",
            "sanal ekran " + std::to_string(requested) + " çeyrek tur döndü: olmadı"}));
    EXPECT_EQ(display_size(primary_), (DisplaySize{original_.width, original_.height}));
    EXPECT_EQ(dxgi_rotation(primary_), (DxgiState{0, static_cast<int32_t>(original_.width),
                                                  static_cast<int32_t>(original_.height)}));
  }
}

TEST_F(WineDesktop, DisplayConfigurationFindsTheSourceButTheScaleIsRefused) {
  const auto sizes = platform::get_display_config_buffer_sizes(platform::WIN_QDC_ONLY_ACTIVE_PATHS);
  ASSERT_EQ(sizes.result, 0);
  ASSERT_EQ(sizes.path_count, 1u);
  const auto query = platform::query_display_config(platform::WIN_QDC_ONLY_ACTIVE_PATHS,
                                                    sizes.path_count, sizes.mode_count);
  ASSERT_EQ(query.result, 0);
  ASSERT_EQ(query.sources.size(), 1u);

  auto name = source_name_packet(query.sources[0]);
  ASSERT_EQ(platform::display_config_get_device_info(name), 0);
  EXPECT_EQ(source_name(name), primary_);

  // Wine knows neither scale packet: the get is refused and the set is missing altogether.
  auto scale = get_source_scale_packet(query.sources[0]);
  EXPECT_NE(platform::display_config_get_device_info(scale), 0);
  EXPECT_NE(platform::display_config_set_device_info(set_source_scale_packet(query.sources[0], 0)),
            0);

  // So the scale step gives nothing, in either direction.
  EXPECT_EQ(step_display_scale(primary_, +1), std::nullopt);
  EXPECT_EQ(step_display_scale(primary_, -1), std::nullopt);
  EXPECT_EQ(step_display_scale("\\\\.\\DISPLAY9", +1), std::nullopt);
}

TEST_F(WineDesktop, TheVirtualScreenIsMissingAndThePrimaryStaysAsItIs) {
  const auto added = add_virtual_screen(1280, 800);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().text, text(TextId::DriverMissing));
  remove_virtual_screen();
  EXPECT_EQ(display_size(primary_), (DisplaySize{original_.width, original_.height}));
  EXPECT_EQ(log_.messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ovelt

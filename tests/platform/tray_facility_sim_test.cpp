// The tray facility over the simulated notification area: items and their ids, the menu as it
// is shown, check marks, the order in which a click reaches the handlers, and the icon's life.
#include <gtest/gtest.h>

#include <set>

#include "platform/tray.h"
#include "sim/sim_tray.h"
#include "support/result_assertions.h"

namespace ovelt {
namespace {

using namespace ovelt::platform;
using Kind = sim::SimMenuEntry::Kind;

// Four bytes for each pixel, so pixels(4, 2) holds 32. Widening the width first keeps the product
// from being computed in 32 bits.
std::vector<uint8_t> pixels(uint32_t width, uint32_t height, uint8_t value = 0x40) {
  return std::vector<uint8_t>(size_t{width} * height * 4, value);
}

// Starts each test without faults, with the cursor at 0,0 and with handlers that record what
// reaches them. The handlers and the simulation outlive a single test and the handlers capture
// this, so TearDown has to remove them before the fixture goes.
class TrayFacility : public testing::Test {
 protected:
  void SetUp() override {
    sim::set_tray_faults({});
    sim::set_cursor_position(0, 0);
    set_menu_event_handler([this](const MenuEvent& event) { chosen.push_back(event.id); });
    set_tray_icon_event_handler([this](const TrayIconEvent& event) {
      icon_events.push_back(event);
      // Notes how often the menu had opened by the time the handler ran, which lets a test prove
      // that the opening comes after the handler.
      openings_seen_by_handler.push_back(openings());
    });
  }
  void TearDown() override {
    // Has to run while the recording handlers are still set, so that leftover events go to this
    // fixture's vectors, which still exist here.
    dispatch_tray_events();  // nothing left queued for the next test
    set_menu_event_handler(nullptr);
    set_tray_icon_event_handler(nullptr);
    sim::set_tray_faults({});
  }

  // Builds a tray icon from a 4 by 2 image and the given menu. The caller must keep the returned
  // object, since the icon leaves the notification area when it is destroyed.
  TrayIcon show(Menu menu, std::string_view tooltip = "Tip") {
    auto icon = make_icon_from_rgba(pixels(4, 2), 4, 2);
    EXPECT_TRUE(icon.has_value());
    auto tray = build_tray_icon(std::move(menu), tooltip, std::move(*icon));
    EXPECT_TRUE(tray.has_value()) << tray.error().text;
    return std::move(*tray);
  }

  // Counts the menu openings of the last listed icon, or gives 0 when there is none. The count
  // only grows while the icon lives, so tests compare it before and after an event.
  static size_t openings() {
    const auto icons = sim::tray_icons();
    return icons.empty() ? 0 : icons.back().menu_openings.size();
  }

  std::vector<MenuId> chosen;
  std::vector<TrayIconEvent> icon_events;
  std::vector<size_t> openings_seen_by_handler;
};

TEST_F(TrayFacility, EveryItemGetsAnIdOfItsOwn) {
  std::set<MenuId> ids;
  for (int i = 0; i < 20; ++i) {
    ids.insert(menu_item_id(make_menu_item("Plain", true)));
    ids.insert(menu_item_id(make_check_menu_item("Check", true, false)));
  }
  // The set drops duplicates: 20 rounds of two items give 40 only if plain and check items draw on
  // ids that never collide.
  EXPECT_EQ(ids.size(), 40u);
  EXPECT_FALSE(ids.contains(""));
}

TEST_F(TrayFacility, ShowsTheEntriesInTheirOrderWithTooltipAndPixels) {
  const auto open = make_menu_item("Open", true);
  const auto off = make_menu_item("Greyed", false);
  const auto check = make_check_menu_item("Check", true, true);
  Menu menu = make_menu();
  const MenuEntry entries[] = {open, off, make_menu_separator(), check};
  ASSERT_OK(append_menu_items(menu, entries));
  // Width and height differ so that swapping them would show.
  auto icon = make_icon_from_rgba(pixels(3, 5, 0x7F), 3, 5);
  ASSERT_TRUE(icon.has_value());
  auto tray = build_tray_icon(std::move(menu), "Ovelt", std::move(*icon));
  ASSERT_TRUE(tray.has_value());

  const auto icons = sim::tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tooltip, "Ovelt");
  EXPECT_EQ(icons[0].width, 3u);
  EXPECT_EQ(icons[0].height, 5u);
  EXPECT_EQ(icons[0].rgba, pixels(3, 5, 0x7F));
  const auto& shown = icons[0].menu;
  // Stops here on a wrong count, because the lines below index the entries.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].kind, Kind::Plain);
  EXPECT_EQ(shown[0].text, "Open");
  EXPECT_EQ(shown[0].id, menu_item_id(open));
  EXPECT_FALSE(shown[1].enabled);
  EXPECT_EQ(shown[2].kind, Kind::Separator);
  EXPECT_EQ(shown[3].kind, Kind::Check);
  EXPECT_TRUE(shown[3].checked);
}

TEST_F(TrayFacility, AFailedAppendLeavesNoneOfItsEntriesInTheMenu) {
  Menu menu = make_menu();
  const MenuEntry entries[] = {make_menu_item("A", true), make_menu_item("B", true),
                               make_menu_item("C", true)};
  sim::set_tray_faults({.append = true});
  // The append is all or nothing. The same menu is then shown, and it must be empty rather than
  // hold the entries that came before the failure.
  EXPECT_FALSE(append_menu_items(menu, entries).has_value());
  sim::set_tray_faults({});
  const auto tray = show(std::move(menu));
  ASSERT_EQ(sim::tray_icons().size(), 1u);
  EXPECT_TRUE(sim::tray_icons()[0].menu.empty());
}

// The facility flips a check item's mark before the handler runs, so the handler sees the new
// mark; a plain item has no mark to flip.
TEST_F(TrayFacility, ACheckItemsMarkFlipsBeforeTheHandlerRuns) {
  const auto check = make_check_menu_item("Check", true, true);
  const auto plain = make_menu_item("Plain", true);
  Menu menu = make_menu();
  const MenuEntry entries[] = {check, plain};
  ASSERT_OK(append_menu_items(menu, entries));
  const auto tray = show(std::move(menu));
  std::vector<bool> marks_seen;
  // Replaces the fixture's handler but still fills chosen, which the checks below read. It refers
  // to locals of this test, so the queue must be drained before the test ends.
  set_menu_event_handler([&](const MenuEvent& event) {
    chosen.push_back(event.id);
    marks_seen.push_back(is_checked(check));
  });

  // Both clicks are queued before anything is dispatched, so each flip has to happen at dispatch,
  // right before its own handler call.
  for (int click = 0; click < 2; ++click) sim::click_tray_menu_item(menu_item_id(check));
  sim::click_tray_menu_item(menu_item_id(plain));
  EXPECT_TRUE(chosen.empty()) << "nothing before the main thread dispatches";
  dispatch_tray_events();

  EXPECT_EQ(chosen,
            (std::vector<MenuId>{menu_item_id(check), menu_item_id(check), menu_item_id(plain)}));
  // The mark starts true: the first click makes it false, the second true again, and the click on
  // the plain item leaves it true.
  EXPECT_EQ(marks_seen, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(sim::tray_icons()[0].menu[0].checked);
}

TEST_F(TrayFacility, SettingAMarkFromTheProgramShowsInTheMenuAndCallsNoHandler) {
  const auto check = make_check_menu_item("Check", true, true);
  Menu menu = make_menu();
  const MenuEntry entries[] = {check};
  ASSERT_OK(append_menu_items(menu, entries));
  const auto tray = show(std::move(menu));

  // The shown entry follows at once, without a dispatch.
  set_checked(check, false);
  EXPECT_FALSE(is_checked(check));
  EXPECT_FALSE(sim::tray_icons()[0].menu[0].checked);
  set_checked(check, true);
  EXPECT_TRUE(sim::tray_icons()[0].menu[0].checked);
  // A dispatch would deliver an event if setting the mark had queued one.
  dispatch_tray_events();
  EXPECT_TRUE(chosen.empty());
}

TEST_F(TrayFacility, DisabledItemsSeparatorsAndUnknownIdsAreNotChosen) {
  const auto off = make_menu_item("Off", false);
  const auto separator = make_menu_separator();
  Menu menu = make_menu();
  const MenuEntry entries[] = {off, separator};
  ASSERT_OK(append_menu_items(menu, entries));
  const auto tray = show(std::move(menu));
  // A real item with a valid id that was never appended to the shown menu.
  const auto elsewhere = make_menu_item("Not in the menu", true);

  sim::click_tray_menu_item(menu_item_id(off));
  // The separator's id is read from the shown entry, as the simulation reports it.
  sim::click_tray_menu_item(sim::tray_icons()[0].menu[1].id);
  sim::click_tray_menu_item(menu_item_id(elsewhere));
  dispatch_tray_events();
  EXPECT_TRUE(chosen.empty());
}

// Only releasing the left or the right button opens the menu, at the cursor, and only after
// the icon-event handler has seen the release.
TEST_F(TrayFacility, ReleasingTheLeftOrRightButtonOpensTheMenuAfterTheHandler) {
  using namespace tray_event;
  const auto tray = show(make_menu());
  sim::set_cursor_position(300, 700);
  struct Case {
    TrayIconEvent event;
    bool opens;
  };
  const Case cases[] = {
      {Click{MouseButton::Left, ButtonState::Pressed}, false},
      {Click{MouseButton::Left, ButtonState::Released}, true},
      {Click{MouseButton::Right, ButtonState::Pressed}, false},
      {Click{MouseButton::Right, ButtonState::Released}, true},
      {Click{MouseButton::Middle, ButtonState::Released}, false},
      {DoubleClick{MouseButton::Left}, false},
      {DoubleClick{MouseButton::Right}, false},
      {Enter{}, false},
      {Move{}, false},
      {Leave{}, false},
  };
  for (const auto& c : cases) {
    // Read anew for each case, since openings add up over the loop on the one icon.
    const size_t before = openings();
    icon_events.clear();
    openings_seen_by_handler.clear();
    sim::send_tray_icon_event(c.event);
    dispatch_tray_events();
    // Every event reaches the handler exactly once, including those that open nothing.
    ASSERT_EQ(icon_events.size(), 1u);
    // Compares only which kind of event arrived, not its button or state.
    EXPECT_EQ(icon_events[0].index(), c.event.index());
    // The handler still saw the old count, so the menu had not opened when it ran.
    EXPECT_EQ(openings_seen_by_handler, std::vector<size_t>{before}) << c.event.index();
    EXPECT_EQ(openings(), before + (c.opens ? 1 : 0)) << c.event.index();
  }
  const auto opened = sim::tray_icons()[0].menu_openings;
  // Two of the cases open the menu, the left and the right release. Their position must be the one
  // set above, not the 0,0 from SetUp.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].x, 300);
  EXPECT_EQ(opened[0].y, 700);
}

TEST_F(TrayFacility, TheIconComesBackWhenTheNotificationAreaIsMadeAnew) {
  const auto tray = show(make_menu(), "Back");
  sim::restart_taskbar();
  // The icon is gone until the facility handles the queued notice, so it returns only when the
  // main thread dispatches.
  EXPECT_TRUE(sim::tray_icons().empty());
  dispatch_tray_events();
  ASSERT_EQ(sim::tray_icons().size(), 1u);
  EXPECT_EQ(sim::tray_icons()[0].tooltip, "Back");
}

TEST_F(TrayFacility, DestroyingTheTrayIconRemovesItButKeepsItemHandlesUsable) {
  const auto check = make_check_menu_item("Check", true, true);
  {
    Menu menu = make_menu();
    const MenuEntry entries[] = {check};
    ASSERT_OK(append_menu_items(menu, entries));
    const auto tray = show(std::move(menu));
    EXPECT_EQ(sim::tray_icons().size(), 1u);
  }
  EXPECT_TRUE(sim::tray_icons().empty());
  set_checked(check, false);  // its menu is gone: only the item's own mark changes
  EXPECT_FALSE(is_checked(check));
  // The id still exists but belongs to no shown menu, so the click must lead nowhere.
  sim::click_tray_menu_item(menu_item_id(check));
  dispatch_tray_events();
  EXPECT_TRUE(chosen.empty());
}

TEST_F(TrayFacility, FailuresOfTheIconAndOfTheNotificationArea) {
  sim::set_tray_faults({.icon = true});
  EXPECT_FALSE(make_icon_from_rgba(pixels(2, 2), 2, 2).has_value());
  // Each call replaces the whole set of faults, so the icon fault is off again and the icon below
  // can be made; only the build fails.
  sim::set_tray_faults({.build = true});
  auto icon = make_icon_from_rgba(pixels(2, 2), 2, 2);
  ASSERT_TRUE(icon.has_value());
  const auto tray = build_tray_icon(make_menu(), "Tip", std::move(*icon));
  ASSERT_FALSE(tray.has_value());
  EXPECT_FALSE(tray.error().text.empty());
  // A failed build must not leave a half-made icon in the notification area.
  EXPECT_TRUE(sim::tray_icons().empty());
}

}  // namespace
}  // namespace ovelt

// The program's tray over the simulated notification area: the menu, what each item and each
// icon event does, and each way the build can fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/icon.h"
#include "gui/tray.h"
#include "main/status.h"
#include "platform/registry.h"
#include "platform/unicode.h"
#include "sim/sim.h"
#include "sim/sim_display.h"
#include "sim/sim_registry.h"
#include "sim/sim_tray.h"
#include "support/result_assertions.h"
#include "support/sim_desktops.h"
#include "support/test_env.h"
#include "support/test_log.h"

namespace ovelt {
namespace {

using namespace ovelt::app;
using Kind = sim::SimMenuEntry::Kind;
using Operations = std::vector<std::string>;

constexpr std::string_view RUN_KEY_TEXT = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const Operations RAISED = {"show", "restore", "foreground"};

sim::SimRegistryValue string_value(std::u16string_view text) {
  std::u16string units(text);
  units.push_back(u'\0');
  return sim::SimRegistryValue{platform::WIN_REG_SZ, utf16le(units)};
}

class Tray : public testing::Test {
 protected:
  void SetUp() override {
    sim::create_window("Ovelt");
    sim::delete_registry_value(RUN_KEY_TEXT, "Ovelt");
    sim::set_registry_fault(sim::RegistryCall::Get, 0);
    sim::set_registry_fault(sim::RegistryCall::Set, 0);
    sim::set_registry_fault(sim::RegistryCall::Delete, 0);
    sim::set_tray_faults({});
    sim::set_executable_path("C:\\Ovelt\\ovelt.exe");
    PAUSED = false;
  }
  void TearDown() override {
    platform::dispatch_tray_events();
    platform::set_menu_event_handler(nullptr);
    platform::set_tray_icon_event_handler(nullptr);
    sim::set_tray_faults({});
    sim::set_registry_fault(sim::RegistryCall::Delete, 0);
    sim::reset_executable_path();
    sim::destroy_window("Ovelt");
    PAUSED = false;
  }

  // The menu as the one tray icon shows it.
  static std::vector<sim::SimMenuEntry> menu() {
    const auto icons = sim::tray_icons();
    EXPECT_EQ(icons.size(), 1u);
    return icons.empty() ? std::vector<sim::SimMenuEntry>{} : icons[0].menu;
  }
  static void click(std::string_view text) {
    for (const auto& entry : menu()) {
      if (entry.text == text) sim::click_tray_menu_item(entry.id);
    }
    platform::dispatch_tray_events();
  }
  static bool mark_of(std::string_view text) {
    for (const auto& entry : menu()) {
      if (entry.text == text) return entry.checked;
    }
    ADD_FAILURE() << "no item " << text;
    return false;
  }
  static void icon_event(const platform::TrayIconEvent& event) {
    sim::send_tray_icon_event(event);
    platform::dispatch_tray_events();
  }
  static Operations window_operations() { return sim::window_operations("Ovelt"); }

  testkit::TestLog log;
  testkit::ScopedEnv language{"OVELT_LANG", "en"};
};

TEST_F(Tray, MenuHasItsFiveEntriesInOrderWithConnectMarked) {
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  const auto icons = sim::tray_icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tooltip, "Ovelt");
  EXPECT_EQ(icons[0].width, 64u);
  EXPECT_EQ(icons[0].height, 64u);
  EXPECT_EQ(icons[0].rgba, app_icon().pixels);

  const auto entries = icons[0].menu;
  ASSERT_EQ(entries.size(), 5u);
  const Kind kinds[] = {Kind::Plain, Kind::Check, Kind::Check, Kind::Separator, Kind::Plain};
  const char* texts[] = {"Open Ovelt", "Connect to tablet", "Start with Windows", "", "Quit"};
  const bool marks[] = {false, true, false, false, false};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[i].kind, kinds[i]) << i;
    EXPECT_EQ(entries[i].text, texts[i]) << i;
    EXPECT_EQ(entries[i].checked, marks[i]) << i;
    EXPECT_TRUE(entries[i].enabled) << i;
  }
  EXPECT_EQ(entries[1].id, platform::menu_item_id(handles->connect_item));
  EXPECT_TRUE(log.messages().empty());
}

// The Start with Windows mark is what the registry says at build time: set only for a value
// that is a plain string (an expandable string counts as another type).
TEST_F(Tray, StartWithWindowsMarkComesFromTheRegistryAtBuildTime) {
  struct Case {
    const char* what;
    std::optional<sim::SimRegistryValue> value;
    uint32_t get_fault;
    bool marked;
  };
  const Case cases[] = {
      {"no value", std::nullopt, 0, false},
      {"a string", string_value(u"\"C:\\Old\\ovelt.exe\" --arka-planda"), 0, true},
      {"an expandable string",
       sim::SimRegistryValue{platform::WIN_REG_EXPAND_SZ, string_value(u"%X%").data}, 0, false},
      {"a number", sim::SimRegistryValue{platform::WIN_REG_DWORD, {1, 0, 0, 0}}, 0, false},
      {"several strings", sim::SimRegistryValue{platform::WIN_REG_MULTI_SZ, {0, 0, 0, 0}}, 0,
       false},
      {"a string that cannot be read", string_value(u"x"), 5, false},
  };
  for (const auto& c : cases) {
    if (c.value) {
      sim::set_registry_value(RUN_KEY_TEXT, "Ovelt", *c.value);
    } else {
      sim::delete_registry_value(RUN_KEY_TEXT, "Ovelt");
    }
    sim::set_registry_fault(sim::RegistryCall::Get, c.get_fault);
    const auto handles = build_tray();
    sim::set_registry_fault(sim::RegistryCall::Get, 0);
    ASSERT_TRUE(handles.has_value()) << c.what;
    EXPECT_EQ(mark_of("Start with Windows"), c.marked) << c.what;
  }
}

// The menu takes the texts of the language chosen for the process; a new process chooses
// Turkish here.
// In a new process: chooses Turkish, builds the tray and ends with 0 when the menu is Turkish.
[[noreturn]] void build_turkish_menu() {
  testkit::set_env("OVELT_LANG", "tr");
  const auto handles = build_tray();
  std::vector<std::string> texts;
  for (const auto& icon : sim::tray_icons()) {
    for (const auto& entry : icon.menu) texts.push_back(entry.text);
  }
  const std::vector<std::string> expected = {"Ovelt'yu aç", "Tablete bağlan",
                                             "Windows açılınca başlat", "", "Çık"};
  if (!handles || texts != expected) {
    for (const auto& text : texts) std::fprintf(stderr, "[%s] ", text.c_str());
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST_F(Tray, MenuIsInTurkishWhenTurkishWasChosen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_turkish_menu(), testing::ExitedWithCode(0), "");
}

TEST_F(Tray, OpenShowsTheWindow) {
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  click("Open Ovelt");
  EXPECT_EQ(window_operations(), RAISED);
  EXPECT_FALSE(PAUSED);
}

TEST_F(Tray, ConnectFlipsPausedEachTimeAndTheMarkFollows) {
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  click("Connect to tablet");
  EXPECT_TRUE(PAUSED);
  EXPECT_FALSE(mark_of("Connect to tablet"));
  EXPECT_FALSE(platform::is_checked(handles->connect_item));
  click("Connect to tablet");
  EXPECT_FALSE(PAUSED);
  EXPECT_TRUE(mark_of("Connect to tablet"));
  EXPECT_TRUE(window_operations().empty());
}

// The window's Disconnect sets PAUSED and clears the mark through the handle; the menu shows
// it, and a click on the item connects again.
TEST_F(Tray, TheWindowsDisconnectShowsInTheMenuAndTheItemConnectsAgain) {
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  PAUSED = true;
  platform::set_checked(handles->connect_item, false);
  EXPECT_FALSE(mark_of("Connect to tablet"));
  click("Connect to tablet");
  EXPECT_FALSE(PAUSED);
  EXPECT_TRUE(mark_of("Connect to tablet"));
}

// Another process of the run (a test that drives the whole program) reads the menu from
// tray-menu.txt and chooses an item by writing its id to tray-clicks.txt; the next dispatch
// takes the file, runs the click and shows the new mark.
TEST_F(Tray, AnotherProcessReadsTheMenuFromItsFileAndClicksThroughTheClicksFile) {
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  const std::string menu_file = sim::state_dir() + "/tray-menu.txt";
  const std::string clicks_file = sim::state_dir() + "/tray-clicks.txt";
  const auto file_text = [](const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  };
  const auto expected_menu = [&](bool connected) {
    const auto entries = menu();
    EXPECT_EQ(entries.size(), 5u);
    if (entries.size() != 5) return std::string();
    return "item 0 " + entries[0].id + " Open Ovelt\n" + "check " + (connected ? "1 " : "0 ") +
           entries[1].id + " Connect to tablet\n" + "check 0 " + entries[2].id +
           " Start with Windows\n" + "separator 0 " + entries[3].id + " \n" + "item 0 " +
           entries[4].id + " Quit\n";
  };
  platform::dispatch_tray_events();
  EXPECT_EQ(file_text(menu_file), expected_menu(true));

  std::ofstream(clicks_file) << "no-such-item\n" << menu()[1].id << "\n";
  platform::dispatch_tray_events();
  EXPECT_TRUE(PAUSED);
  EXPECT_FALSE(std::filesystem::exists(clicks_file));
  EXPECT_EQ(file_text(menu_file), expected_menu(false));
  // Nothing more happens without a new file.
  platform::dispatch_tray_events();
  EXPECT_TRUE(PAUSED);
}

TEST_F(Tray, StartWithWindowsDeletesAnExistingValueAndWritesItAgain) {
  sim::set_registry_value(RUN_KEY_TEXT, "Ovelt", string_value(u"\"C:\\Old\\ovelt.exe\" x"));
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  ASSERT_TRUE(mark_of("Start with Windows"));

  click("Start with Windows");
  EXPECT_FALSE(sim::registry_value(RUN_KEY_TEXT, "Ovelt").has_value());
  EXPECT_FALSE(mark_of("Start with Windows"));

  click("Start with Windows");
  const auto value = sim::registry_value(RUN_KEY_TEXT, "Ovelt");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, platform::WIN_REG_SZ);
  EXPECT_EQ(value->data, string_value(u"\"C:\\Ovelt\\ovelt.exe\" --arka-planda").data);
  EXPECT_TRUE(mark_of("Start with Windows"));
  EXPECT_TRUE(log.messages().empty());
}

// The registry decides what a click does, not the mark: a value removed behind the menu's back
// is written again although the mark goes from set to clear.
TEST_F(Tray, StartWithWindowsReadsTheRegistryAgainInsteadOfTheMark) {
  sim::set_registry_value(RUN_KEY_TEXT, "Ovelt", string_value(u"x"));
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  sim::delete_registry_value(RUN_KEY_TEXT, "Ovelt");
  click("Start with Windows");
  EXPECT_TRUE(sim::registry_value(RUN_KEY_TEXT, "Ovelt").has_value());
  EXPECT_FALSE(mark_of("Start with Windows"));
}

TEST_F(Tray, ARefusedChangeIsLoggedOnceAndTheMarkStaysFlipped) {
  sim::set_registry_value(RUN_KEY_TEXT, "Ovelt", string_value(u"x"));
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  sim::set_registry_fault(sim::RegistryCall::Delete, platform::WIN_ERROR_ACCESS_DENIED);
  click("Start with Windows");
  EXPECT_TRUE(sim::registry_value(RUN_KEY_TEXT, "Ovelt").has_value());
  EXPECT_FALSE(mark_of("Start with Windows"));
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{
                "Windows açılışı ayarlanamadı (false): Access is denied. (os error 5)"});
}

// Quit ends the process through exit_program: the virtual screen is detached and the exit
// code is 0.
TEST_F(Tray, QuitDetachesTheVirtualScreenAndEndsWithZero) {
  sim::use_virtual_clock(true);
  const auto [desktop, name] = testkit::desktop_with_leftover_screen();
  sim::set_desktop(desktop);
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());

  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(click("Quit"), testing::ExitedWithCode(0), "");
  const auto after = sim::display(name);
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->attached);
  EXPECT_EQ(after->width, 0u);
  sim::use_virtual_clock(false);
}

TEST_F(Tray, OnlyReleasingTheLeftButtonShowsTheWindow) {
  using namespace platform::tray_event;
  using platform::ButtonState;
  using platform::MouseButton;
  const auto handles = build_tray();
  ASSERT_TRUE(handles.has_value());
  struct Case {
    platform::TrayIconEvent event;
    bool shows;
    bool opens_menu;
  };
  const Case cases[] = {
      {Click{MouseButton::Left, ButtonState::Released}, true, true},
      {Click{MouseButton::Left, ButtonState::Pressed}, false, false},
      {Click{MouseButton::Right, ButtonState::Released}, false, true},
      {Click{MouseButton::Right, ButtonState::Pressed}, false, false},
      {Click{MouseButton::Middle, ButtonState::Released}, false, false},
      {DoubleClick{MouseButton::Left}, false, false},
      {Enter{}, false, false},
      {Move{}, false, false},
      {Leave{}, false, false},
  };
  for (const auto& c : cases) {
    sim::create_window("Ovelt");  // forgets the operations so far
    const size_t openings = sim::tray_icons()[0].menu_openings.size();
    icon_event(c.event);
    EXPECT_EQ(window_operations(), c.shows ? RAISED : Operations{}) << c.event.index();
    EXPECT_EQ(sim::tray_icons()[0].menu_openings.size(), openings + (c.opens_menu ? 1 : 0))
        << c.event.index();
    EXPECT_FALSE(PAUSED);
  }
}

// Handlers installed before build_tray, to see which of them build_tray replaced.
struct SentinelHandlers {
  SentinelHandlers() {
    platform::set_menu_event_handler([this](const platform::MenuEvent&) { ++menu_events; });
    platform::set_tray_icon_event_handler(
        [this](const platform::TrayIconEvent&) { ++icon_events; });
  }
  int menu_events = 0;
  int icon_events = 0;
};

// A tray icon of the test's own, to reach whatever handlers are installed after a failed build.
struct ProbeIcon {
  ProbeIcon() {
    platform::Menu menu = platform::make_menu();
    const platform::MenuEntry entries[] = {item};
    EXPECT_OK(platform::append_menu_items(menu, entries));
    auto picture = platform::make_icon_from_rgba(std::vector<uint8_t>(16, 0), 2, 2);
    EXPECT_TRUE(picture.has_value());
    auto built = platform::build_tray_icon(std::move(menu), "probe", std::move(*picture));
    EXPECT_TRUE(built.has_value());
    if (built) icon = std::move(*built);
  }
  void poke() const {
    sim::click_tray_menu_item(platform::menu_item_id(item));
    sim::send_tray_icon_event(
        platform::tray_event::Click{platform::MouseButton::Left, platform::ButtonState::Released});
    platform::dispatch_tray_events();
  }
  platform::MenuItem item = platform::make_menu_item("probe", true);
  platform::TrayIcon icon;
};

// Each way the build can fail: no icon is shown; the clicks of a probe icon made afterwards
// reach the handlers installed before the build or the program's own (whose icon handler
// raises the window); what is logged.
struct BuildFailure {
  const char* name;
  sim::TrayFaults faults;
  std::vector<std::string> logged;
  int sentinel_menu_events;  // of the probe's one click on its item
  int sentinel_icon_events;  // of the probe's one click on its icon
  Operations window;         // what the probe's icon click did to the window
};
void PrintTo(const BuildFailure& c, std::ostream* os) { *os << c.name; }

class TrayBuildFailure : public Tray, public testing::WithParamInterface<BuildFailure> {};

TEST_P(TrayBuildFailure, NoIconIsShownAndTheClicksReachTheRightHandlers) {
  const BuildFailure& c = GetParam();
  SentinelHandlers sentinel;
  sim::set_tray_faults(c.faults);
  EXPECT_FALSE(build_tray().has_value());
  sim::set_tray_faults({});
  EXPECT_TRUE(sim::tray_icons().empty());
  EXPECT_EQ(log.messages(), c.logged);

  const ProbeIcon probe;
  probe.poke();
  EXPECT_EQ(sentinel.menu_events, c.sentinel_menu_events);
  EXPECT_EQ(sentinel.icon_events, c.sentinel_icon_events);
  EXPECT_EQ(window_operations(), c.window);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TrayBuildFailure,
    testing::Values(
        // Nothing is installed, shown or logged.
        BuildFailure{"AppendingFails", {.append = true}, {}, 1, 1, {}},
        // The program's handlers stay (its icon handler shows the window), nothing is logged.
        BuildFailure{"TheIconCannotBeMade", {.icon = true}, {}, 0, 0, RAISED},
        // The program's handlers stay and the error is logged.
        BuildFailure{"TheTrayIconCannotBeBuilt",
                     {.build = true},
                     {"tepsi simgesi olmadı: Shell_NotifyIconW(NIM_ADD) failed (simulated)"},
                     0,
                     0,
                     RAISED}),
    [](const testing::TestParamInfo<BuildFailure>& each) { return each.param.name; });

}  // namespace
}  // namespace ovelt

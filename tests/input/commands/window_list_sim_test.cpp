// The window filter, the window list message and the command worker over the simulated
// desktop's windows and monitors.
#include <gtest/gtest.h>

#include "commands/tablet_commands.h"
#include "commands/window_list.h"
#include "input/input_fixture.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using platform::WindowHandle;
using testkit::ON_TABLET;
using testkit::PRIMARY_NAME;
using testkit::TABLET_NAME;
using testkit::titled;
using testkit::window_list_message;

class WindowListTest : public testkit::InputTest {};

TEST_F(WindowListTest, NoListableWindow) {
  EXPECT_EQ(build_window_list(TABLET_NAME), (std::vector<uint8_t>{0xFE, 0x00}));
  sim::SimWindow hidden = titled(u"hidden");
  hidden.visible = false;
  sim::add_desktop_window(hidden);
  EXPECT_EQ(build_window_list(TABLET_NAME), (std::vector<uint8_t>{0xFE, 0x00}));
}

TEST_F(WindowListTest, EntriesInEnumerationOrderWithTheirMonitor) {
  const WindowHandle editor = sim::add_desktop_window(titled(u"Editor"));
  const WindowHandle notes = sim::add_desktop_window(titled(u"Notlar \u00E7", ON_TABLET));
  EXPECT_GT(editor, WindowHandle{0xFFFFFFFF});  // handles above 32 bits travel whole
  EXPECT_EQ(build_window_list(TABLET_NAME),
            window_list_message({{editor, 0, "Editor"}, {notes, 1, "Notlar \xC3\xA7"}}));
}

TEST_F(WindowListTest, WithoutTheScreensModeTheMonitorAtTheOriginCounts) {
  const WindowHandle editor = sim::add_desktop_window(titled(u"Editor"));
  const WindowHandle notes = sim::add_desktop_window(titled(u"Notes", ON_TABLET));
  detach_display(TABLET_NAME);
  EXPECT_EQ(tablet_monitor(TABLET_NAME), sim::monitor_of_display(PRIMARY_NAME));
  EXPECT_EQ(build_window_list(TABLET_NAME),
            window_list_message({{editor, 1, "Editor"}, {notes, 1, "Notes"}}));
}

TEST_F(WindowListTest, TheTabletsMonitorIsTheOneAtTheScreensMiddle) {
  EXPECT_EQ(tablet_monitor(TABLET_NAME), sim::monitor_of_display(TABLET_NAME));
  EXPECT_NE(tablet_monitor(TABLET_NAME), sim::monitor_of_display(PRIMARY_NAME));
}

TEST_F(WindowListTest, TwentyOfTwentyFiveWindows) {
  std::vector<testkit::ListedWindow> expected;
  for (int i = 0; i < 25; ++i) {
    const std::string title = "window " + std::to_string(i);
    const WindowHandle h =
        sim::add_desktop_window(titled(std::u16string(title.begin(), title.end())));
    if (i < 20) expected.push_back({h, 0, title});
  }
  const auto message = build_window_list(TABLET_NAME);
  EXPECT_EQ(message[1], 20);
  EXPECT_EQ(message, window_list_message(expected));
}

TEST_F(WindowListTest, TitlesAreCutAtACharacterBoundary) {
  const WindowHandle ascii = sim::add_desktop_window(titled(std::u16string(250, u'x')));
  const WindowHandle cut = sim::add_desktop_window(titled(std::u16string(199, u'a') + u"\u00E7bc"));
  const WindowHandle surrogate =
      sim::add_desktop_window(titled(std::u16string{u'[', static_cast<char16_t>(0xDC00), u']'}));
  const WindowHandle long_title = sim::add_desktop_window(titled(std::u16string(300, u'y')));
  EXPECT_EQ(build_window_list(TABLET_NAME),
            window_list_message({{ascii, 0, std::string(200, 'x')},
                                 {cut, 0, std::string(199, 'a')},
                                 {surrogate, 0, "[\xEF\xBF\xBD]"},
                                 {long_title, 0, std::string(200, 'y')}}));
}

TEST_F(WindowListTest, TheFilter) {
  const WindowHandle owner = sim::add_desktop_window(titled(u"Owner"));
  struct Case {
    const char* name;
    sim::SimWindow window;
    bool listed;
  };
  std::vector<Case> cases;
  const auto with = [](const std::function<void(sim::SimWindow&)>& change) {
    sim::SimWindow w = titled(u"Title");
    change(w);
    return w;
  };
  cases.push_back({"plain", titled(u"Title"), true});
  cases.push_back({"hidden", with([](auto& w) { w.visible = false; }), false});
  cases.push_back({"cloaked", with([](auto& w) { w.cloaked = 2; }), false});
  cases.push_back({"cloaked, query fails", with([](auto& w) {
                     w.cloaked = 2;
                     w.cloak_query_result = static_cast<int32_t>(0x80004001u);
                   }),
                   true});
  cases.push_back({"untitled", with([](auto& w) { w.title.clear(); }), false});
  cases.push_back({"owned", with([&](auto& w) { w.owner = owner; }), false});
  cases.push_back({"tool window", with([](auto& w) { w.ex_style = 0x80; }), false});
  cases.push_back({"other styles", with([](auto& w) { w.ex_style = 0x40000 | 0x8; }), true});
  for (const char16_t* cls :
       {u"Shell_TrayWnd", u"Shell_SecondaryTrayWnd", u"Progman", u"WorkerW"}) {
    cases.push_back({"shell class", with([&](auto& w) { w.class_name = cls; }), false});
  }
  for (const char16_t* cls : {u"WorkerW2", u"workerw", u"Progman "}) {
    cases.push_back({"near a shell class", with([&](auto& w) { w.class_name = cls; }), true});
  }
  cases.push_back(
      {"class with a surrogate",
       with([](auto& w) { w.class_name = std::u16string{static_cast<char16_t>(0xD800)}; }), true});
  for (const auto& c : cases) {
    const WindowHandle h = sim::add_desktop_window(c.window);
    EXPECT_EQ(is_listable_window(h), c.listed) << c.name;
  }
  EXPECT_FALSE(is_listable_window(0));
}

TEST_F(WindowListTest, AFailedEnumerationListsWhatWasGathered) {
  const WindowHandle first = sim::add_desktop_window(titled(u"first"));
  sim::SimWindow hidden = titled(u"hidden");
  hidden.visible = false;
  sim::add_desktop_window(hidden);
  const WindowHandle third = sim::add_desktop_window(titled(u"third"));
  sim::add_desktop_window(titled(u"fourth"));
  sim::set_enum_windows_failure(3);
  EXPECT_EQ(build_window_list(TABLET_NAME),
            window_list_message({{first, 0, "first"}, {third, 0, "third"}}));
}

// ---- commands ----

class CommandTest : public testkit::InputTest {
 protected:
  std::vector<std::vector<uint8_t>> queued() {
    std::lock_guard lock(queue->lock);
    return queue->messages;
  }
  void set_scale(int32_t min, int32_t current, int32_t max, bool get_fails = false) {
    testkit::update_display(TABLET_NAME, [&](sim::SimDisplay& d) {
      d.scale_min = min;
      d.scale_current = current;
      d.scale_max = max;
      d.scale_get_fails = get_fails;
    });
  }
  std::shared_ptr<OutgoingQueue> queue = std::make_shared<OutgoingQueue>();
};

TEST_F(CommandTest, ScaleStepsQueueTheirPercentageOverFive) {
  set_scale(-2, 0, 4);
  run_command_worker(TABLET_NAME, queue, 9);  // step 1: 175 %
  run_command_worker(TABLET_NAME, queue, 8);  // back to 150 %
  run_command_worker(TABLET_NAME, queue, 8);  // 125 %
  EXPECT_EQ(queued(),
            (std::vector<std::vector<uint8_t>>{{0xFB, 0x23}, {0xFB, 0x1E}, {0xFB, 0x19}}));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(CommandTest, AFailedScaleStepQueuesNothing) {
  set_scale(0, 0, 4, /*get_fails=*/true);
  run_command_worker(TABLET_NAME, queue, 9);
  run_command_worker("\\\\.\\NO_SUCH_DISPLAY", queue, 8);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(log.count("ölçek değiştirilemedi"), 2u);
}

TEST_F(CommandTest, TheWindowListIsQueuedAfterWhatWasThere) {
  const WindowHandle notes = sim::add_desktop_window(titled(u"Notes", ON_TABLET));
  {
    std::lock_guard lock(queue->lock);
    queue->messages.push_back({0x01});
  }
  run_command_worker(TABLET_NAME, queue, 1);
  EXPECT_EQ(queued(), (std::vector<std::vector<uint8_t>>{
                          {0x01}, window_list_message({{notes, 1, "Notes"}})}));
}

// While the stream loop sends nothing (the video stalled), replies stop at the queue's bound:
// later ones are dropped, the first drop logged, whichever reply it is.
TEST_F(CommandTest, RepliesBeyondTheQueuesBoundAreDroppedWithOneLine) {
  (void)sim::add_desktop_window(titled(u"Notes", ON_TABLET));
  set_scale(-2, 0, 4);
  for (size_t i = 0; i < MAX_QUEUED_REPLIES; ++i) run_command_worker(TABLET_NAME, queue, 1);
  const auto full = queued();
  ASSERT_EQ(full.size(), MAX_QUEUED_REPLIES);
  EXPECT_TRUE(log.messages().empty());
  for (int i = 0; i < 200; ++i) run_command_worker(TABLET_NAME, queue, i % 2 == 0 ? 1 : 9);
  EXPECT_EQ(queued(), full);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"tablete giden yanıt kuyruğu dolu, fazlası bırakıldı"});
  // Once the stream loop has sent them, replies go in again.
  {
    std::lock_guard lock(queue->lock);
    queue->messages.clear();
  }
  run_command_worker(TABLET_NAME, queue, 8);
  EXPECT_EQ(queued().size(), 1u);
}

TEST_F(CommandTest, ShortcutsPressKeysAndQueueNothing) {
  run_command_worker(TABLET_NAME, queue, 4);
  run_command_worker(TABLET_NAME, queue, 0);
  run_command_worker(TABLET_NAME, queue, 200);
  EXPECT_TRUE(queued().empty());
  ASSERT_EQ(sim::send_inputs().size(), 1u);
  EXPECT_EQ(sim::send_inputs()[0].inputs[0].ki.vk, 0xAF);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"bilinmeyen kısayol 0", "bilinmeyen kısayol 200"}));
}

}  // namespace
}  // namespace ovelt

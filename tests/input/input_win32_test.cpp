// The tablet input against the system's own calls (under Wine in the test runs): key events
// reaching a window, the window list of real windows, window placement, and a system without
// touch injection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/window_list.h"
#include "commands/window_pull.h"
#include "dispatch/system_error.h"
#include "keys/keyboard.h"
#include "input_fixture.h"
#include "platform/desktop_windows.h"
#include "platform/unique_handle.h"
#include "support/result_assertions.h"
#include "support/test_log.h"

// After the program's headers: some of their constants bear names that <windows.h> defines as
// macros.
#include <windows.h>

namespace ovelt {
namespace {

using namespace ovelt::input;
using namespace std::chrono_literals;

// No display has this name, so the code under test finds no tablet screen and uses the monitor at
// the origin.
const std::string NO_SUCH_DISPLAY = "\\\\.\\OVELT_NO_SUCH_DISPLAY";

// Tells UniqueHandle what an empty handle is and how to release one, so a window goes at the end
// of its scope even after a failed ASSERT. DestroyWindow works just on the thread that created the
// window, so a Window has to be destroyed there.
struct WindowTraits {
  using value_type = HWND;
  static HWND invalid() { return nullptr; }
  static void close(HWND window) { DestroyWindow(window); }
};
using Window = platform::UniqueHandle<WindowTraits>;

// Both lists are filled by the window procedure, which runs on the thread that pumps the messages.
// The tests read them on that same thread, so there is no lock.
std::vector<wchar_t> g_characters;
std::vector<std::string> g_keys;  // "down 0x24 extended", "up 0x10"

LRESULT CALLBACK record_characters(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CHAR) g_characters.push_back(static_cast<wchar_t>(wparam));
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    // Large enough for the longest text: even eight hex digits with "down" and "extended" stay
    // below 32 bytes. Bit 24 of lparam is the extended-key flag.
    char key[32];
    std::snprintf(key, sizeof key, "%s 0x%02X%s", message == WM_KEYDOWN ? "down" : "up",
                  static_cast<unsigned>(wparam), (lparam & (1 << 24)) ? " extended" : "");
    g_keys.emplace_back(key);
  }
  // Every message is passed on, recorded or not. Creating a window depends on it, since
  // WM_NCCREATE has to be answered with TRUE.
  return DefWindowProcW(window, message, wparam, lparam);
}

const wchar_t* test_class() {
  // The initialiser of a static runs once, so the class is registered a single time however many
  // windows are made. Registering the name again would fail.
  static const wchar_t* name = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = record_characters;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OveltInputTest";
    RegisterClassW(&window_class);
    return L"OveltInputTest";
  }();
  return name;
}

// The style lacks WS_CHILD, so the owner argument makes the new window an owned top-level window
// and not a child. The rectangle holds edges, while CreateWindowExW wants a position and a size.
Window make_window(const std::wstring& title, DWORD ex_style = 0, HWND owner = nullptr,
                   RECT rect = {100, 100, 500, 400}, bool visible = true) {
  HWND window = CreateWindowExW(ex_style, test_class(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  EXPECT_NE(window, nullptr);
  if (visible) ShowWindow(window, SW_SHOWNORMAL);
  return Window(window);
}

// Handles the calling thread's messages until done holds or the time is up. It does not report
// which of the two happened, so the caller checks the outcome itself. Without a condition the
// whole duration passes.
void pump_messages(std::chrono::milliseconds duration, const std::function<bool()>& done = {}) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Makes WM_CHAR out of key presses; without it g_characters would stay empty.
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Tested for being set first, because calling an empty std::function throws.
    if (done && done()) return;
    std::this_thread::sleep_for(5ms);
  }
}

platform::WindowHandle handle_of(const Window& window) {
  return reinterpret_cast<platform::WindowHandle>(window.get());
}

// ---- key events ----

// Runs the body on a thread of a desktop of its own, so that the windows of tests running at
// the same time never take the keyboard focus from the body's window.
void on_private_desktop(const std::function<void()>& body) {
  // A new thread is needed because SetThreadDesktop fails on a thread that already owns windows,
  // as the test's thread may. The join keeps body and its captures alive until the thread has
  // ended.
  std::thread([&] {
    // The process id keeps test processes that run at the same time on different desktops.
    const std::wstring name = L"ovelt-keys-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    // A failed ASSERT leaves just this lambda: the failure is recorded, the body is skipped and
    // the join still returns.
    ASSERT_NE(desktop, nullptr) << GetLastError();
    ASSERT_TRUE(SetThreadDesktop(desktop)) << GetLastError();
    body();
    CloseDesktop(desktop);
  }).join();
}

// A focused window of the calling thread that records what it receives.
Window focused_window() {
  Window window = make_window(L"Ovelt keys");
  SetForegroundWindow(window.get());
  SetFocus(window.get());
  pump_messages(200ms);
  // Showing and focusing the window cause messages too. They are handled during the 200 ms above
  // and whatever they recorded is dropped, so a test sees just its own keys.
  g_characters.clear();
  g_keys.clear();
  return window;
}

TEST(RealKeys, UnicodeTextArrivesAsCharacters) {
  on_private_desktop([] {
    Window window = focused_window();
    // "A", U+00E9 and U+1F600 (a surrogate pair).
    handle_keyboard_record(std::vector<uint8_t>{0x00, 'A', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80});
    // Four UTF-16 units are due: one each for the first two characters and two for the pair. If
    // fewer arrive, the wait ends after five seconds and the comparison fails.
    pump_messages(5s, [] { return g_characters.size() >= 4; });
    EXPECT_EQ(g_characters, (std::vector<wchar_t>{L'A', 0x00E9, 0xD83D, 0xDE00}));
  });
}

TEST(RealKeys, AKeyChordArrivesInOrderWithTheExtendedFlag) {
  testkit::TestLog log;
  on_private_desktop([] {
    Window window = focused_window();
    handle_keyboard_record(std::vector<uint8_t>{0x01, 0x24, 0x08});  // Shift+Home
    pump_messages(5s, [] { return g_keys.size() >= 4; });
    EXPECT_EQ(g_keys, (std::vector<std::string>{"down 0x10", "down 0x24 extended",
                                                "up 0x24 extended", "up 0x10"}));
  });
  EXPECT_TRUE(log.messages().empty());
}

// ---- window list ----

struct ListedWindow {
  uint64_t handle;
  uint8_t on_tablet;
  std::string title;
};

// Reads 0xFE and a count, then for each window eight handle bytes, the tablet byte, the title's
// length in bytes and the title. An entry therefore takes 10 + length bytes; one with a title of
// 200 bytes takes 210.
std::vector<ListedWindow> parse_list(const std::vector<uint8_t>& message) {
  std::vector<ListedWindow> out;
  EXPECT_GE(message.size(), 2u);
  if (message.size() < 2) return out;
  EXPECT_EQ(message[0], 0xFE);
  size_t at = 2;
  for (size_t i = 0; i < message[1]; ++i) {
    ListedWindow w{};
    // Shifting before each byte puts the first one highest: 0x01 followed by 0x23 gives 0x0123.
    for (size_t k = 0; k < 8; ++k) w.handle = (w.handle << 8) | message[at + k];
    w.on_tablet = message[at + 8];
    const size_t length = message[at + 9];
    w.title.assign(message.begin() + static_cast<std::ptrdiff_t>(at + 10),
                   message.begin() + static_cast<std::ptrdiff_t>(at + 10 + length));
    out.push_back(w);
    at += 10 + length;
  }
  // The entries have to end exactly where the message does, so surplus bytes or a wrong length are
  // noticed.
  EXPECT_EQ(at, message.size());
  return out;
}

// The result points into list, which has to outlive it; nullptr means that the window is not
// listed.
const ListedWindow* find_listed(const std::vector<ListedWindow>& list, const Window& window) {
  for (const auto& w : list) {
    if (w.handle == static_cast<uint64_t>(handle_of(window))) return &w;
  }
  return nullptr;
}

TEST(RealWindows, TheListHoldsTitledUnownedWindowsOnly) {
  Window titled = make_window(L"Ovelt liste \u00E7 \U0001F600");
  Window long_title = make_window(std::wstring(250, L'x'));
  Window tool = make_window(L"Ovelt tool", WS_EX_TOOLWINDOW);
  // Declared after its owner and so destroyed before it. Destroying the owner first would take
  // this window along and leave a dead handle here.
  Window owned = make_window(L"Ovelt owned", 0, titled.get());
  Window hidden = make_window(L"Ovelt hidden", 0, nullptr, {100, 100, 500, 400}, false);
  Window untitled = make_window(L"");
  pump_messages(50ms);

  EXPECT_TRUE(is_listable_window(handle_of(titled)));
  EXPECT_FALSE(is_listable_window(handle_of(tool)));
  EXPECT_FALSE(is_listable_window(handle_of(owned)));
  EXPECT_FALSE(is_listable_window(handle_of(hidden)));
  EXPECT_FALSE(is_listable_window(handle_of(untitled)));

  const auto list = parse_list(build_window_list(NO_SUCH_DISPLAY));
  // Other windows of the desktop may be listed too, so the size is only bounded and the test finds
  // its own windows by handle.
  EXPECT_LE(list.size(), 20u);
  const ListedWindow* found = find_listed(list, titled);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->title, "Ovelt liste \xC3\xA7 \xF0\x9F\x98\x80");
  // Without the virtual screen the monitor at the origin counts as the tablet's.
  EXPECT_EQ(found->on_tablet, 1);
  const ListedWindow* cut = find_listed(list, long_title);
  ASSERT_NE(cut, nullptr);
  // The title has 250 letters, of which the first 200 bytes are kept.
  EXPECT_EQ(cut->title, std::string(200, 'x'));
  EXPECT_EQ(find_listed(list, tool), nullptr);
  EXPECT_EQ(find_listed(list, owned), nullptr);
  EXPECT_EQ(find_listed(list, hidden), nullptr);
  EXPECT_EQ(find_listed(list, untitled), nullptr);
}

// ---- window placement ----

RECT window_rect(const Window& window) {
  RECT rect{};
  GetWindowRect(window.get(), &rect);
  return rect;
}

MONITORINFO primary_info() {
  MONITORINFO info{};
  // GetMonitorInfoW fails unless the size is filled in beforehand.
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return info;
}

TEST(RealWindows, SetWindowPlacementMovesTheWindow) {
  Window window = make_window(L"Ovelt placement");
  platform::WindowPlacement placement;
  placement.length = platform::WINDOWPLACEMENT_SIZE;
  ASSERT_OK(platform::get_window_placement(handle_of(window), placement));
  EXPECT_EQ(placement.show_cmd, platform::WIN_SW_SHOWNORMAL);
  placement.normal_position = {50, 60, 450, 360};
  placement.flags = 0;
  ASSERT_OK(platform::set_window_placement(handle_of(window), placement));
  const MONITORINFO primary = primary_info();
  const LONG dx = primary.rcWork.left - primary.rcMonitor.left;
  const LONG dy = primary.rcWork.top - primary.rcMonitor.top;
  const RECT moved = window_rect(window);
  EXPECT_EQ(moved.left, 50 + dx);
  EXPECT_EQ(moved.top, 60 + dy);
  EXPECT_EQ(moved.right - moved.left, 400);
  EXPECT_EQ(moved.bottom - moved.top, 300);
}

TEST(RealWindows, PullingWithOneMonitorKeepsTheWindowInsideTheWorkArea) {
  testkit::TestLog log;
  const RECT work = primary_info().rcWork;
  Window inside = make_window(L"Ovelt inside", 0, nullptr, {100, 100, 500, 400});
  Window below =
      make_window(L"Ovelt below", 0, nullptr, {200, work.bottom - 100, 600, work.bottom + 200});
  pump_messages(50ms);
  const RECT before = window_rect(inside);
  pull_window(handle_of(inside), NO_SUCH_DISPLAY);
  pull_window(handle_of(below), NO_SUCH_DISPLAY);
  pump_messages(50ms);
  const RECT after = window_rect(inside);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  const RECT clamped = window_rect(below);
  EXPECT_EQ(clamped.bottom, work.bottom);
  EXPECT_EQ(clamped.bottom - clamped.top, 300);
  EXPECT_EQ(clamped.left, 200);
  const std::string area = rect_text({work.left, work.top, work.right, work.bottom});
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"pencere OveltInputTest " + area + " -> " + area,
                                      "pencere OveltInputTest " + area + " -> " + area}));
}

TEST(RealWindows, AMaximisedWindowIsMaximisedAgain) {
  Window window = make_window(L"Ovelt maximised");
  ShowWindow(window.get(), SW_SHOWMAXIMIZED);
  pump_messages(50ms);
  // Had the window not been maximised before the pull, the last check would say nothing about
  // being maximised again.
  ASSERT_TRUE(IsZoomed(window.get()));
  pull_window(handle_of(window), NO_SUCH_DISPLAY);
  pump_messages(50ms);
  EXPECT_TRUE(IsZoomed(window.get()));
}

TEST(RealWindows, AClosedWindowIsNotPulled) {
  testkit::TestLog log;
  Window window = make_window(L"Ovelt closed");
  const platform::WindowHandle handle = handle_of(window);
  window.reset();
  pull_window(handle, NO_SUCH_DISPLAY);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"çekilecek pencere kapanmış"});
}

// ---- system error texts and touch injection ----

TEST(SystemErrorText, MessageAndCode) {
  const std::string denied = system_error_text(0x80070005);
  EXPECT_TRUE(denied.ends_with("(0x80070005)")) << denied;
  // The bracketed code has 12 characters. If a message stands before it, size - 13 is the space
  // between them and size - 14 the last character of the message, which must not be another space.
  // Without a message there is nothing more to check.
  if (denied.size() > 12) {
    EXPECT_EQ(denied[denied.size() - 13], ' ') << denied;
    EXPECT_NE(denied[denied.size() - 14], ' ') << denied;
    EXPECT_EQ(denied.find('\n'), std::string::npos) << denied;
  }
  // The system has no message for this code, so the bracket stands alone, without a leading space.
  EXPECT_EQ(system_error_text(0xA0001234), "(0xA0001234)");
}

// Looks the function up by name, so the test program also loads on a system whose user32.dll lacks
// it.
bool has_touch_injection() {
  return GetProcAddress(GetModuleHandleW(L"user32.dll"), "InitializeTouchInjection") != nullptr;
}

TEST(NoTouchInjection, TheInputSideEndsWithTheSystemsErrorText) {
  if (has_touch_injection()) GTEST_SKIP() << "this system has touch injection";
  testkit::TestLog log;
  const std::string expected =
      "dokunmatik girdi açılamadı: " + system_error_text(0x8007007F);  // ERROR_PROC_NOT_FOUND
  std::printf("logged: %s\n", expected.c_str());
  {
    testkit::InputThreadRun run(NO_SUCH_DISPLAY);
    run.wait();
    // The reader ends at the next record and closes its end.
    run.send({0xFD, 0x00, 'x'});
    ASSERT_OK(run.tablet.set_read_timeout(20s));
    std::array<uint8_t, 16> buffer{};
    auto got = run.tablet.receive(buffer);
    // The end of the stream (Wine may report the close as a reset), never the time-out.
    if (got) {
      EXPECT_EQ(*got, 0u);
    } else {
      EXPECT_NE(got.error().kind, ErrorKind::TimedOut) << got.error().text;
    }
  }
  EXPECT_EQ(log.messages(), std::vector<std::string>{expected});
  EXPECT_TRUE(expected.ends_with("(0x8007007F)"));
}

}  // namespace
}  // namespace ovelt

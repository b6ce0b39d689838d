// Key events reaching a window through the system's own calls (under Wine in the test runs).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keys/keyboard.h"
#include "support/test_log.h"

// After the program's headers: it includes <windows.h>.
#include "input/real_windows.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using namespace std::chrono_literals;
using testkit::g_characters;
using testkit::g_keys;
using testkit::make_window;
using testkit::pump_messages;
using testkit::Window;

// Runs the body on a thread of a desktop of its own, so that the windows of tests running at
// the same time never take the keyboard focus from the body's window.
void on_private_desktop(const std::function<void()>& body) {
  std::thread([&] {
    const std::wstring name = L"ovelt-keys-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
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
  g_characters.clear();
  g_keys.clear();
  return window;
}

TEST(RealKeys, UnicodeTextArrivesAsCharacters) {
  on_private_desktop([] {
    Window window = focused_window();
    // "A", U+00E9 and U+1F600 (a surrogate pair).
    handle_keyboard_record(std::vector<uint8_t>{0x00, 'A', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80});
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

}  // namespace
}  // namespace ovelt

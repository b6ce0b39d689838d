// The window list of real windows (under Wine in the test runs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/window_list.h"

// After the program's headers: it includes <windows.h>.
#include "input/real_windows.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using namespace std::chrono_literals;
using testkit::handle_of;
using testkit::make_window;
using testkit::NO_SUCH_DISPLAY;
using testkit::pump_messages;
using testkit::Window;

struct ListedWindow {
  uint64_t handle;
  uint8_t on_tablet;
  std::string title;
};

std::vector<ListedWindow> parse_list(const std::vector<uint8_t>& message) {
  std::vector<ListedWindow> out;
  EXPECT_GE(message.size(), 2u);
  if (message.size() < 2) return out;
  EXPECT_EQ(message[0], 0xFE);
  size_t at = 2;
  for (size_t i = 0; i < message[1]; ++i) {
    ListedWindow w{};
    for (size_t k = 0; k < 8; ++k) w.handle = (w.handle << 8) | message[at + k];
    w.on_tablet = message[at + 8];
    const size_t length = message[at + 9];
    w.title.assign(message.begin() + static_cast<std::ptrdiff_t>(at + 10),
                   message.begin() + static_cast<std::ptrdiff_t>(at + 10 + length));
    out.push_back(w);
    at += 10 + length;
  }
  EXPECT_EQ(at, message.size());
  return out;
}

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
  EXPECT_LE(list.size(), 20u);
  const ListedWindow* found = find_listed(list, titled);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->title, "Ovelt liste \xC3\xA7 \xF0\x9F\x98\x80");
  // Without the virtual screen the monitor at the origin counts as the tablet's.
  EXPECT_EQ(found->on_tablet, 1);
  const ListedWindow* cut = find_listed(list, long_title);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->title, std::string(200, 'x'));
  EXPECT_EQ(find_listed(list, tool), nullptr);
  EXPECT_EQ(find_listed(list, owned), nullptr);
  EXPECT_EQ(find_listed(list, hidden), nullptr);
  EXPECT_EQ(find_listed(list, untitled), nullptr);
}

}  // namespace
}  // namespace ovelt

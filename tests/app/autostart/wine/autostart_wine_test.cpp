// The Run value in Wine's real registry, read back by Wine's own reg.exe.
#include <gtest/gtest.h>

#include "autostart/autostart.h"
#include "platform/system.h"
#include "support/test_env.h"
#include "support/test_log.h"
#include "support/wine_helpers.h"

namespace ovelt {
namespace {

using namespace ovelt::app;

constexpr const wchar_t* RUN_KEY_WIDE = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class WineRunValue : public testing::Test {
 protected:
  void SetUp() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY_WIDE, L"Ovelt"); }
  void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY_WIDE, L"Ovelt"); }

  static std::string expected_data() {
    return testkit::run_value_text(platform::executable_path().value_or("?"));
  }
  static void reg_add(const char* type, const char* data) {
    ASSERT_EQ(testkit::run_reg(
                  {"add", testkit::RUN_KEY_PATH, "/v", "Ovelt", "/t", type, "/d", data, "/f"})
                  .exit_code,
              0u);
  }

  testkit::TestLog log;
};

TEST_F(WineRunValue, NoValueAtFirstAndStartUpMakesNone) {
  EXPECT_FALSE(autostart_enabled());
  refresh_autostart();
  EXPECT_FALSE(testkit::query_run_value().has_value());
}

TEST_F(WineRunValue, SwitchingOnWritesTheQuotedPathWithTheNulCounted) {
  set_autostart(true);
  const auto value = testkit::query_run_value();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, "REG_SZ");
  EXPECT_EQ(value->data, expected_data());
  EXPECT_TRUE(autostart_enabled());

  // The stored byte count is that of the text and its NUL.
  DWORD type = 0;
  DWORD bytes = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, RUN_KEY_WIDE, L"Ovelt", RRF_RT_ANY | RRF_NOEXPAND,
                         &type, nullptr, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes, run_value_data(*platform::executable_path()).size());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(WineRunValue, AValueWithAnotherPathIsRewrittenAtTheNextStart) {
  reg_add("REG_SZ", "\"C:\\Moved\\ovelt.exe\" --arka-planda");
  refresh_autostart();
  const auto value = testkit::query_run_value();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->data, expected_data());
}

TEST_F(WineRunValue, ANumberCountsAsOffStaysAtStartUpAndIsOverwrittenWhenSwitchedOn) {
  reg_add("REG_DWORD", "1");
  EXPECT_FALSE(autostart_enabled());
  refresh_autostart();
  ASSERT_TRUE(testkit::query_run_value().has_value());
  EXPECT_EQ(testkit::query_run_value()->type, "REG_DWORD");
  set_autostart(true);
  const auto value = testkit::query_run_value();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, "REG_SZ");
  EXPECT_EQ(value->data, expected_data());
}

// An expandable string is another type: it counts as off, start-up leaves it, and switching
// on replaces it with a plain string.
TEST_F(WineRunValue, AnExpandableStringCountsAsOff) {
  reg_add("REG_EXPAND_SZ", "%SystemRoot%\\ovelt.exe");
  EXPECT_FALSE(autostart_enabled());
  refresh_autostart();
  auto value = testkit::query_run_value();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, "REG_EXPAND_SZ");
  set_autostart(true);
  value = testkit::query_run_value();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, "REG_SZ");
  EXPECT_EQ(value->data, expected_data());
}

TEST_F(WineRunValue, DeletingAValueThatIsGoneLogsStatusTwo) {
  set_autostart(false);
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with("Windows açılışı ayarlanamadı (false): ")) << messages[0];
  EXPECT_TRUE(messages[0].ends_with(" (os error 2)")) << messages[0];
}

}  // namespace
}  // namespace ovelt

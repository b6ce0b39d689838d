// The Run value over the simulated registry: what each call writes, when it writes nothing,
// and what a refused change logs.
#include <gtest/gtest.h>

#include <filesystem>

#include "autostart/autostart.h"
#include "platform/registry.h"
#include "platform/unicode.h"
#include "sim/sim.h"
#include "sim/sim_files.h"
#include "sim/sim_registry.h"
#include "support/run_program.h"
#include "support/test_env.h"
#include "support/test_log.h"

namespace ovelt {
namespace {

using namespace ovelt::app;
using sim::RegistryCall;

constexpr std::string_view RUN_KEY_TEXT = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::vector<uint8_t> string_data(std::string_view text) {
  return utf16le(utf8_to_utf16(text) + u'\0');
}

class RunValue : public testing::Test {
 protected:
  void SetUp() override {
    sim::delete_registry_value(RUN_KEY_TEXT, "Ovelt");
    for (auto call : {RegistryCall::Get, RegistryCall::Set, RegistryCall::Delete}) {
      sim::set_registry_fault(call, 0);
    }
    sim::set_executable_path("C:\\a\\b.exe");
    sim::clear_registry_calls();
  }
  void TearDown() override {
    for (auto call : {RegistryCall::Get, RegistryCall::Set, RegistryCall::Delete}) {
      sim::set_registry_fault(call, 0);
    }
    sim::reset_executable_path();
  }

  static std::vector<RegistryCall> calls() {
    std::vector<RegistryCall> kinds;
    for (const auto& call : sim::registry_calls()) kinds.push_back(call.call);
    return kinds;
  }

  testkit::TestLog log;
};

TEST_F(RunValue, FirstStartWithoutAValueWritesNothing) {
  EXPECT_FALSE(autostart_enabled());
  refresh_autostart();
  EXPECT_EQ(calls(), (std::vector<RegistryCall>{RegistryCall::Get, RegistryCall::Get}));
  const auto query = sim::registry_calls()[0];
  EXPECT_EQ(query.key, RUN_KEY_TEXT);
  EXPECT_EQ(query.name, "Ovelt");
  EXPECT_EQ(query.flags, platform::WIN_RRF_RT_REG_SZ | platform::WIN_RRF_NOEXPAND);
  EXPECT_FALSE(sim::registry_value(RUN_KEY_TEXT, "Ovelt").has_value());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(RunValue, SwitchingOnWritesTheQuotedPathAsAStringWithTheNulCounted) {
  set_autostart(true);
  const auto recorded = sim::registry_calls();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].call, RegistryCall::Set);
  EXPECT_EQ(recorded[0].key, RUN_KEY_TEXT);
  EXPECT_EQ(recorded[0].name, "Ovelt");
  EXPECT_EQ(recorded[0].type, platform::WIN_REG_SZ);
  EXPECT_EQ(recorded[0].data.size(), 54u) << "26 units and the NUL, two bytes each";
  EXPECT_EQ(recorded[0].data, string_data("\"C:\\a\\b.exe\" --arka-planda"));
  const auto value = sim::registry_value(RUN_KEY_TEXT, "Ovelt");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, platform::WIN_REG_SZ);
  EXPECT_EQ(value->data, recorded[0].data);
  EXPECT_TRUE(autostart_enabled());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(RunValue, AMovedExecutableIsWrittenAgainAtTheNextStart) {
  set_autostart(true);
  sim::set_executable_path("D:\\Elsewhere\\renamed.exe");
  refresh_autostart();
  const auto value = sim::registry_value(RUN_KEY_TEXT, "Ovelt");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->data, string_data("\"D:\\Elsewhere\\renamed.exe\" --arka-planda"));
}

// RegGetValueW with RRF_RT_REG_SZ and RRF_NOEXPAND refuses every type but a plain string
// (status 1630), so such a value, an expandable string included, counts as off, stays as it
// is at start-up, and is replaced when switched on.
TEST_F(RunValue, AValueOfAnotherTypeCountsAsOffAndIsOverwritten) {
  struct Case {
    const char* what;
    uint32_t type;
    bool counts_as_on;
  };
  const Case cases[] = {
      {"number", platform::WIN_REG_DWORD, false},
      {"binary", platform::WIN_REG_BINARY, false},
      {"several strings", platform::WIN_REG_MULTI_SZ, false},
      {"expandable string", platform::WIN_REG_EXPAND_SZ, false},
  };
  for (const auto& c : cases) {
    const sim::SimRegistryValue other{c.type, string_data("%OLD%")};
    sim::set_registry_value(RUN_KEY_TEXT, "Ovelt", other);
    EXPECT_EQ(autostart_enabled(), c.counts_as_on) << c.what;
    refresh_autostart();
    const auto after_start = sim::registry_value(RUN_KEY_TEXT, "Ovelt");
    ASSERT_TRUE(after_start.has_value());
    EXPECT_EQ(after_start->type, c.counts_as_on ? platform::WIN_REG_SZ : c.type) << c.what;

    set_autostart(true);
    const auto value = sim::registry_value(RUN_KEY_TEXT, "Ovelt");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, platform::WIN_REG_SZ) << c.what;
    EXPECT_EQ(value->data, string_data("\"C:\\a\\b.exe\" --arka-planda")) << c.what;
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(RunValue, DeletingAValueSomeoneElseRemovedLogsStatusTwo) {
  set_autostart(false);
  EXPECT_EQ(calls(), std::vector<RegistryCall>{RegistryCall::Delete});
  EXPECT_EQ(sim::registry_calls()[0].status, platform::WIN_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Windows açılışı ayarlanamadı (false): The system cannot "
                                     "find the file specified. (os error 2)"});
}

TEST_F(RunValue, ARefusedWriteIsLoggedOnceAndChangesNothing) {
  sim::set_registry_value(RUN_KEY_TEXT, "Ovelt", {platform::WIN_REG_SZ, string_data("old")});
  sim::set_registry_fault(RegistryCall::Set, platform::WIN_ERROR_ACCESS_DENIED);
  set_autostart(true);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{
                "Windows açılışı ayarlanamadı (true): Access is denied. (os error 5)"});
  const auto value = sim::registry_value(RUN_KEY_TEXT, "Ovelt");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->data, string_data("old"));
}

TEST_F(RunValue, ARefusedQueryCountsAsOffAndStartUpWritesNothing) {
  sim::set_registry_value(RUN_KEY_TEXT, "Ovelt", {platform::WIN_REG_SZ, string_data("old")});
  sim::set_registry_fault(RegistryCall::Get, platform::WIN_ERROR_ACCESS_DENIED);
  EXPECT_FALSE(autostart_enabled());
  refresh_autostart();
  EXPECT_EQ(calls(), (std::vector<RegistryCall>{RegistryCall::Get, RegistryCall::Get}));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(RunValue, WithoutTheExecutablesPathSwitchingOnIsDroppedSilently) {
  sim::set_executable_path(std::nullopt);
  set_autostart(true);
  EXPECT_TRUE(sim::registry_calls().empty());
  EXPECT_FALSE(sim::registry_value(RUN_KEY_TEXT, "Ovelt").has_value());
  EXPECT_TRUE(log.messages().empty());
}

// Start-up itself: a first instance rewrites an existing value with its own path before the
// window starts, and creates none.
TEST(StartUp, RewritesAnExistingRunValueWithTheProgramsPath) {
  for (const bool exists : {true, false}) {
    testkit::TempDir desktop_dir;
    testkit::TempDir appdata;
    testkit::ScopedEnv sim_dir("OVELT_SIM_DIR", desktop_dir.path());
    testkit::ScopedEnv env("APPDATA", appdata.path());
    // Without a display the program gets no window and ends after its start-up steps, which
    // are what this test looks at.
    testkit::ScopedEnv no_display("DISPLAY", std::nullopt);
    testkit::ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
    // The child's registry lives in its own desktop folder.
    const auto key = std::filesystem::path(desktop_dir.path()) / "registry" / "hkcu" /
                     sim::hex_name("software\\microsoft\\windows\\currentversion\\run");
    const auto value_file = key / sim::hex_name("ovelt");
    if (exists) {
      std::filesystem::create_directories(key);
      const auto old = string_data("\"C:\\Old\\ovelt.exe\" --arka-planda");
      testkit::write_whole_file(value_file.string(), "1\n" + std::string(old.begin(), old.end()));
    }

    EXPECT_EQ(testkit::run_program(testkit::ovelt_program(), {}),
              std::optional<int>(testkit::EXIT_WITHOUT_WINDOW));

    const auto written = testkit::read_whole_file(value_file.string());
    if (!exists) {
      EXPECT_FALSE(written.has_value());
      continue;
    }
    const auto program = std::filesystem::canonical(testkit::ovelt_program()).string();
    const auto expected = string_data("\"" + program + "\" --arka-planda");
    EXPECT_EQ(written, "1\n" + std::string(expected.begin(), expected.end()));
  }
}

}  // namespace
}  // namespace ovelt

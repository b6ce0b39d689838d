// The simulated InjectTouchInput refuses what Windows refuses, and keeps a bounded record.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

#include "platform/input_injection.h"
#include "sim/sim.h"
#include "sim/sim_injection.h"

namespace ovelt {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t DOWN = 0x10006;
constexpr uint32_t HELD = 0x20006;
constexpr uint32_t UP = 0x40000;
constexpr uint32_t CANCEL = 0x48000;
constexpr uint32_t OK = 0;
constexpr uint32_t INVALID = sim::WIN_ERROR_INVALID_PARAMETER;
constexpr uint32_t TIMEOUT = sim::WIN_ERROR_TIMEOUT;

struct Pointer {
  uint32_t id;
  uint32_t flags;
  int32_t x;
  int32_t y;
};

// One InjectTouchInput call, after the virtual clock moved on by `after`.
struct Call {
  std::vector<Pointer> pointers;
  uint32_t error = OK;
  std::chrono::milliseconds after{0};
};

Result<void> inject(const std::vector<Pointer>& pointers) {
  std::vector<platform::PointerTouchInfo> infos;
  for (const Pointer& p : pointers) {
    platform::PointerTouchInfo info;
    info.pointer_info.pointer_type = platform::WIN_PT_TOUCH;
    info.pointer_info.pointer_id = p.id;
    info.pointer_info.pointer_flags = p.flags;
    info.pointer_info.pixel_location = platform::Point{p.x, p.y};
    infos.push_back(info);
  }
  return platform::inject_touch_input(infos);
}

class SimTouchInjectionTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::set_touch_injection_failure(std::nullopt);
    sim::record_input_calls(true);
    sim::use_virtual_clock(true);
    sim::clear_input_calls();
  }
  void TearDown() override {
    sim::use_virtual_clock(false);
    sim::clear_input_calls();
  }
};

TEST_F(SimTouchInjectionTest, RefusesWhatWindowsRefusesAndThenCancelsEveryContact) {
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::map<uint32_t, platform::Point> down_after;
  };
  const std::vector<Case> cases = {
      {"a lift where the last update was",
       {{{{0, DOWN, 10, 20}}}, {{{0, HELD, 30, 40}}}, {{{0, UP, 30, 40}}}},
       {}},
      {"a lift away from the last update, which cancels the other finger too",
       {{{{0, DOWN, 1959, 24}, {1, DOWN, 5, 5}}},
        {{{0, HELD, 1959, 24}, {1, HELD, 5, 5}}},
        {{{0, UP, 1978, 36}, {1, HELD, 5, 5}}, INVALID}},
       {}},
      {"a cancel away from the last position",
       {{{{0, DOWN, 10, 20}}}, {{{0, CANCEL, 11, 20}}, INVALID}},
       {}},
      {"a cancel in place", {{{{0, DOWN, 10, 20}}}, {{{0, CANCEL, 10, 20}}}}, {}},
      {"a frame that leaves out a contact down",
       {{{{0, DOWN, 1, 1}, {1, DOWN, 2, 2}}}, {{{1, HELD, 3, 3}}, INVALID}},
       {}},
      {"a frame naming every contact down",
       {{{{0, DOWN, 1, 1}, {1, DOWN, 2, 2}}}, {{{1, HELD, 3, 3}, {0, HELD, 1, 1}}}},
       {{0, {1, 1}}, {1, {3, 3}}}},
      {"one pointer twice in a call", {{{{2, DOWN, 1, 1}, {2, UP, 1, 1}}, INVALID}}, {}},
      {"a down of a contact already down", {{{{0, DOWN, 1, 1}}}, {{{0, DOWN, 1, 1}}, INVALID}}, {}},
      {"an update or an up of a contact not down",
       {{{{0, HELD, 1, 1}}, INVALID}, {{{0, UP, 1, 1}}, INVALID}},
       {}},
      {"no contacts", {{{}, INVALID}}, {}},
      {"downs again after a refusal",
       {{{{0, DOWN, 1, 1}}}, {{{0, DOWN, 1, 1}}, INVALID}, {{{0, DOWN, 1, 1}}}},
       {{0, {1, 1}}}},
      {"100 ms between frames",
       {{{{0, DOWN, 1, 1}}}, {{{0, HELD, 1, 1}}, OK, 100ms}, {{{0, HELD, 1, 1}}, OK, 100ms}},
       {{0, {1, 1}}}},
      {"more than 100 ms between frames with a contact down",
       {{{{0, DOWN, 1, 1}}}, {{{0, HELD, 1, 1}}, TIMEOUT, 101ms}, {{{0, DOWN, 1, 1}}}},
       {{0, {1, 1}}}},
      {"more than 100 ms with no contact down",
       {{{{0, DOWN, 1, 1}}}, {{{0, UP, 1, 1}}}, {{{0, DOWN, 1, 1}}, OK, 500ms}},
       {{0, {1, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::clear_input_calls();
    for (size_t i = 0; i < c.calls.size(); ++i) {
      sim::advance_clock(c.calls[i].after);
      const auto injected = inject(c.calls[i].pointers);
      EXPECT_EQ(injected ? OK : injected.error().code.value_or(~0u), c.calls[i].error)
          << "call " << i;
    }
    EXPECT_EQ(sim::touch_contacts_down(), c.down_after);
    const auto recorded = sim::touch_injections();
    ASSERT_EQ(recorded.size(), c.calls.size());
    for (size_t i = 0; i < recorded.size(); ++i) {
      EXPECT_EQ(recorded[i].ok, c.calls[i].error == OK);
      EXPECT_EQ(recorded[i].error, c.calls[i].error);
    }
  }
}

TEST_F(SimTouchInjectionTest, TheRealClockNeverExpiresAFrame) {
  sim::use_virtual_clock(false);
  ASSERT_TRUE(inject({{0, DOWN, 1, 1}}));
  sim::advance_clock(1s);  // counts only while the virtual clock is on
  EXPECT_TRUE(inject({{0, HELD, 1, 1}}));
}

TEST_F(SimTouchInjectionTest, TheRecordKeepsTheLatestCallsAndCountsThemAll) {
  const size_t made = sim::KEPT_INPUT_CALLS * 3 + 5;
  ASSERT_TRUE(inject({{0, DOWN, 0, 0}}));
  for (size_t i = 1; i < made; ++i) {
    ASSERT_TRUE(inject({{0, HELD, static_cast<int32_t>(i), 0}}));
  }
  EXPECT_EQ(sim::touch_injection_count(), made);
  EXPECT_TRUE(sim::wait_for_touch_injections(made, 0ms));
  const auto kept = sim::touch_injections();
  ASSERT_EQ(kept.size(), sim::KEPT_INPUT_CALLS);
  EXPECT_EQ(kept.front().contacts[0].pointer_info.pixel_location.x,
            static_cast<int32_t>(made - sim::KEPT_INPUT_CALLS));
  EXPECT_EQ(kept.back().contacts[0].pointer_info.pixel_location.x, static_cast<int32_t>(made - 1));
}

}  // namespace
}  // namespace ovelt

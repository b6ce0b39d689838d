/*
 * Checks the ownership rules of UniqueHandle with int handles that stand for no real resource.
 * Closing one only appends its value to g_closed, which the fixture empties before each test, so a
 * test can compare which values were closed and in what order.
 */
#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace ovelt {
namespace {

std::vector<int> g_closed;

// Like a Windows handle: both 0 and -1 own nothing.
struct CountedTraits {
  using value_type = int;
  static int invalid() { return 0; }
  static bool is_valid(int value) { return value != 0 && value != -1; }
  static void close(int value) { g_closed.push_back(value); }
};
using Counted = platform::UniqueHandle<CountedTraits>;

class UniqueHandleTest : public testing::Test {
 protected:
  void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueHandleTest, ClosesOnceWhenItGoes) {
  {
    Counted a(7);
    Counted b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), 7);
    Counted c;
    c = std::move(b);
    EXPECT_TRUE(g_closed.empty());
  }
  EXPECT_EQ(g_closed, std::vector<int>{7});
}

TEST_F(UniqueHandleTest, AssignmentAndResetCloseTheOldHandle) {
  Counted a(1);
  Counted b(2);
  a = std::move(b);
  EXPECT_EQ(g_closed, std::vector<int>{1});
  a.reset(3);
  // The 2 had moved from b into a, so taking over 3 closes 2.
  EXPECT_EQ(g_closed, (std::vector<int>{1, 2}));
  // Hands the 3 back without closing it, so the later reset finds nothing to close.
  EXPECT_EQ(a.release(), 3);
  EXPECT_FALSE(a.valid());
  a.reset();
  EXPECT_EQ(g_closed, (std::vector<int>{1, 2}));
}

TEST_F(UniqueHandleTest, EveryValueThatOwnsNothingIsNeverClosed) {
  {
    // Given explicitly, yet -1 counts as owning nothing.
    Counted missing(-1);
    EXPECT_FALSE(missing.valid());
    EXPECT_FALSE(static_cast<bool>(missing));
    Counted none;
    EXPECT_EQ(none.get(), 0);
  }
  EXPECT_TRUE(g_closed.empty());
}

}  // namespace
}  // namespace ovelt

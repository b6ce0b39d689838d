#include "main/status.h"

#include <gtest/gtest.h>

namespace ovelt {

using namespace ovelt::app;

namespace {

class CountingRepaint : public GuiHandle {
 public:
  void request_repaint() override { ++requests; }
  void show_window() override {}
  std::atomic<int> requests{0};
};

TEST(PublishStatus, ReplacesTheStatusAndAsksForARepaint) {
  auto repaint = std::make_shared<CountingRepaint>();
  SharedState shared;
  shared.gui = repaint;
  EXPECT_TRUE(std::holds_alternative<status::Searching>(copy_status(shared)));
  publish_status(shared, status::Connecting{"Tab S9"});
  publish_status(shared, status::Streaming{2560, 1600, "Tab S9"});
  EXPECT_EQ(repaint->requests.load(), 2);
  const Status now = copy_status(shared);
  ASSERT_TRUE(std::holds_alternative<status::Streaming>(now));
  EXPECT_EQ(std::get<status::Streaming>(now).width, 2560u);
  EXPECT_EQ(std::get<status::Streaming>(now).model, "Tab S9");
}

TEST(PublishStatus, WorksWithoutAGuiHandle) {
  SharedState shared;
  publish_status(shared, status::Disconnected{});
  EXPECT_TRUE(std::holds_alternative<status::Disconnected>(copy_status(shared)));
}

TEST(StatusTags, FollowTheVariantOrder) {
  EXPECT_EQ(Status(status::Searching{}).index(), 0u);
  EXPECT_EQ(Status(status::PairCode{}).index(), 1u);
  EXPECT_EQ(Status(status::PairFailed{}).index(), 2u);
  EXPECT_EQ(Status(status::Connecting{}).index(), 3u);
  EXPECT_EQ(Status(status::Streaming{}).index(), 4u);
  EXPECT_EQ(Status(status::Disconnected{}).index(), 5u);
  EXPECT_EQ(Status(status::Failed{}).index(), 6u);
}

}  // namespace
}  // namespace ovelt

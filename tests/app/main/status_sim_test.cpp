#include <gtest/gtest.h>

#include "main/startup.h"
#include "main/status.h"
#include "sim/sim.h"

namespace ovelt {

using namespace ovelt::app;

namespace {

using Operations = std::vector<std::string>;

// The program's window handle: shows the window by its title.
class WindowByTitle : public GuiHandle {
 public:
  void request_repaint() override {}
  void show_window() override { show_existing_window(); }
};

TEST(PublishStatus, RaisesTheWindowOnlyForCodeFailureAndPairingFailure) {
  sim::create_window("Ovelt");
  SharedState shared;
  shared.gui = std::make_shared<WindowByTitle>();
  const Operations raise = {"show", "restore", "foreground"};
  struct Case {
    Status status;
    bool raises;
  };
  const Case cases[] = {
      {status::Searching{"note"}, false},
      {status::PairCode{false, 1, "Tab"}, true},
      {status::PairFailed{"reason"}, true},
      {status::Connecting{"Tab"}, false},
      {status::Streaming{1280, 800, "Tab"}, false},
      {status::Disconnected{}, false},
      {status::Failed{"message"}, true},
  };
  for (const auto& c : cases) {
    const size_t before = sim::window_operations("Ovelt").size();
    publish_status(shared, c.status);
    const auto after = sim::window_operations("Ovelt");
    const Operations added(after.begin() + static_cast<ptrdiff_t>(before), after.end());
    EXPECT_EQ(added, c.raises ? raise : Operations{}) << "tag " << c.status.index();
  }
  sim::destroy_window("Ovelt");
}

TEST(WindowByTitle, DoNothingWithoutTheWindow) {
  sim::destroy_window("Ovelt");
  show_existing_window();
  hide_window();
  EXPECT_TRUE(sim::window_operations("Ovelt").empty());
  sim::create_window("Ovelt");
  hide_window();
  EXPECT_EQ(sim::window_operations("Ovelt"), Operations{"hide"});
  sim::destroy_window("Ovelt");
}

}  // namespace
}  // namespace ovelt

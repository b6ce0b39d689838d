// The virtual screen's attaches and the detach at exit, racing on the simulated desktop: once
// the gate is closed, no attach follows the detach.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "display/virtual_screen.h"
#include "main/screen_gate.h"
#include "sim/sim.h"
#include "sim/sim_display.h"

namespace ovelt {
namespace {

bool virtual_screen_attached() {
  for (const auto& d : sim::desktop().displays) {
    if (d.monitor_id.find("MTT1337") != std::string::npos && d.attached) return true;
  }
  return false;
}

class ScreenGateSim : public testing::Test {
 protected:
  void SetUp() override {
    sim::use_virtual_clock(true);
    sim::set_desktop(sim::default_desktop());
    sim::update_desktop([](sim::SimDesktop& desktop) {
      (void)sim::add_virtual_driver(desktop, {{1280, 800}});
    });
  }
  void TearDown() override {
    sim::set_desktop(sim::default_desktop());  // the later tests' desktop has no driver
    sim::use_virtual_clock(false);
  }
};

// The connection thread attaches again and again (as new connections and rotations do) while
// the main thread closes the gate and detaches (exit_program): whenever the close lands, the
// screen is off the desktop afterwards.
TEST_F(ScreenGateSim, NoAttachLandsAfterTheDetach) {
  for (int round = 0; round < 20; ++round) {
    app::ScreenGate gate;
    std::atomic<int> attaches{0};
    // A bounded number of attempts: a mutex is not fair, so a thread that attaches in a tight
    // loop for ever could keep the closing side waiting for a long time.
    std::thread connection([&] {
      for (int attempt = 0; attempt < 50; ++attempt) {
        if (!gate.attach([&] {
              (void)screen::add_virtual_screen(1280, 800);
              ++attaches;
            })) {
          return;
        }
      }
    });
    // Let the connection side attach a round-dependent number of times first.
    while (attaches.load() < round % 4) std::this_thread::yield();
    gate.close_then_detach(screen::remove_virtual_screen);
    connection.join();
    EXPECT_FALSE(virtual_screen_attached()) << "round " << round;
  }
}

// An attach under way ends before the detach runs; once closed, the gate runs no attach.
TEST(ScreenGate, TheDetachWaitsForAnAttachUnderWayAndNoneFollows) {
  app::ScreenGate gate;
  std::vector<std::string> order;
  std::atomic<bool> attaching{false};
  std::atomic<bool> closing{false};
  std::thread connection([&] {
    EXPECT_TRUE(gate.attach([&] {
      order.push_back("attach begins");
      attaching = true;
      while (!closing.load()) std::this_thread::yield();
      order.push_back("attach ends");
    }));
  });
  while (!attaching.load()) std::this_thread::yield();
  std::thread exiting([&] { gate.close_then_detach([&] { order.push_back("detach"); }); });
  closing = true;
  exiting.join();
  connection.join();
  EXPECT_EQ(order, (std::vector<std::string>{"attach begins", "attach ends", "detach"}));
  bool ran = false;
  EXPECT_FALSE(gate.attach([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ovelt

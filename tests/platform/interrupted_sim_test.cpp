// Calls that a signal interrupts go on: a handler installed without SA_RESTART makes a blocked
// receive or read fail with EINTR, which the platform must repeat instead of reporting.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/net.h"
#include "platform/process.h"
#include "support/loopback.h"
#include "support/result_assertions.h"

namespace ovelt {
namespace {

void on_signal(int) {}

class InterruptedCalls : public testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked calls fail with EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_), 0);
  }
  void TearDown() override { ::sigaction(SIGUSR1, &previous_, nullptr); }

  // Runs the blocking call on a thread, interrupts it again and again, then lets it finish.
  static void interrupt_while_blocked(const std::function<void()>& blocking,
                                      const std::function<void()>& finish) {
    std::thread thread(blocking);
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::pthread_kill(thread.native_handle(), SIGUSR1);
    }
    finish();
    thread.join();
  }

 private:
  struct sigaction previous_ {};
};

TEST_F(InterruptedCalls, SocketReceiveGoesOn) {
  auto pair = testkit::loopback_pair();
  Result<size_t> got = 0;
  std::array<uint8_t, 4> buffer{};
  interrupt_while_blocked([&] { got = pair.server.receive(buffer); },
                          [&] { ASSERT_TRUE(pair.client.send(std::array<uint8_t, 1>{7})); });
  ASSERT_OK(got);
  EXPECT_EQ(*got, 1u);
  EXPECT_EQ(buffer[0], 7);
}

TEST_F(InterruptedCalls, PipeReadGoesOn) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  platform::PipeReader reader{platform::OwnedHandle(ends[0])};
  platform::OwnedHandle write_end(ends[1]);
  Result<size_t> got = 0;
  std::array<uint8_t, 4> buffer{};
  interrupt_while_blocked([&] { got = reader.read(buffer); },
                          [&] { ASSERT_EQ(::write(ends[1], "x", 1), 1); });
  ASSERT_OK(got);
  EXPECT_EQ(*got, 1u);
}

}  // namespace
}  // namespace ovelt

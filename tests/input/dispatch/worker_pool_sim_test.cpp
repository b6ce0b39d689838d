// The workers of one stream: a few threads at a time, a bounded queue behind them, and drops
// beyond it with one log line.
#include "dispatch/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "input/input_fixture.h"
#include "platform/thread.h"

namespace ovelt {
namespace {

using namespace ovelt::input;
using testkit::eventually;

constexpr std::string_view DROPPED = "aynı anda çok fazla tablet isteği, fazlası bırakıldı";

class WorkerPoolTest : public testkit::InputTest {
 protected:
  // A job that counts itself in while it runs and waits for the gate to open.
  WorkerJob job(int id) {
    return [this, id] {
      const int now = running_.fetch_add(1) + 1;
      int peak = peak_.load();
      while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
      }
      gate_.wait();
      {
        std::lock_guard guard(lock_);
        finished_.push_back(id);
      }
      running_.fetch_sub(1);
    };
  }
  std::vector<int> finished() {
    std::lock_guard guard(lock_);
    return finished_;
  }

  std::promise<void> open_;
  std::shared_future<void> gate_ = open_.get_future().share();
  std::atomic<int> running_{0};
  std::atomic<int> peak_{0};
  std::mutex lock_;
  std::vector<int> finished_;
};

// A flood of 500 requests while the first ones hang: 4 threads, 64 waiting, the rest dropped
// with one line; once the hang ends, the waiting ones run in order on the same threads.
TEST_F(WorkerPoolTest, AFloodRunsOnAFewThreadsAndDropsBeyondTheQueue) {
  std::atomic<int> threads_started{0};
  auto pool = WorkerPool::make(
      {},
      [&](std::move_only_function<void()> body) {
        threads_started.fetch_add(1);
        return platform::start_detached_thread(std::move(body));
      },
      nullptr);
  for (int id = 0; id < 500; ++id) pool->submit(job(id));
  ASSERT_TRUE(eventually([&] { return running_.load() == 4; }));
  EXPECT_EQ(threads_started.load(), 4);
  EXPECT_EQ(log.messages(), std::vector<std::string>{std::string(DROPPED)});

  open_.set_value();
  ASSERT_TRUE(eventually([&] { return finished().size() == 68u && running_.load() == 0; }));
  EXPECT_EQ(peak_.load(), 4);
  EXPECT_EQ(threads_started.load(), 4);
  // The first four and the 64 that waited ran; the rest were dropped.
  auto done = finished();
  std::sort(done.begin(), done.end());
  std::vector<int> expected;
  for (int id = 0; id < 68; ++id) expected.push_back(id);
  EXPECT_EQ(done, expected);

  // With the threads free again, a new request gets a thread of its own.
  pool->submit(job(1000));
  ASSERT_TRUE(eventually([&] { return finished().size() == 69u; }));
  EXPECT_EQ(threads_started.load(), 5);
  EXPECT_EQ(log.count(std::string(DROPPED)), 1u);
}

TEST_F(WorkerPoolTest, AThreadThatCannotStartDropsItsRequestThroughTheStreamLimiter) {
  auto limiter = std::make_shared<base::TabletLog>();
  auto pool = WorkerPool::make({}, platform::start_detached_thread, limiter);
  sim::fail_calls(sim::THREAD_START_CALL, 11, 8);  // EAGAIN
  for (int id = 0; id < 8; ++id) pool->submit(job(id));
  open_.set_value();
  // The pool has its threads back: a later request runs.
  pool->submit(job(8));
  ASSERT_TRUE(eventually([&] { return finished().size() == 1u; }));
  EXPECT_EQ(finished(), std::vector<int>{8});
  const auto lines = log.messages();
  ASSERT_EQ(lines.size(), base::TabletLog::LINES_PER_KIND) << log.text();
  EXPECT_TRUE(lines[0].starts_with("yardımcı iş parçacığı başlatılamadı: ")) << lines[0];
}

}  // namespace
}  // namespace ovelt

#include "dispatch/worker_pool.h"

#include <utility>

#include "log/log.h"
#include "texts/texts.h"

namespace ovelt::input {
namespace {

constexpr std::string_view WORKER_NOT_STARTED = "yardımcı iş parçacığı başlatılamadı: {}";
constexpr std::string_view REQUESTS_DROPPED =
    "aynı anda çok fazla tablet isteği, fazlası bırakıldı";

}  // namespace

std::shared_ptr<WorkerPool> WorkerPool::make(Limits limits, ThreadStart start,
                                             std::shared_ptr<base::TabletLog> log) {
  return std::shared_ptr<WorkerPool>(new WorkerPool(limits, std::move(start), std::move(log)));
}

WorkerPool::WorkerPool(Limits limits, ThreadStart start, std::shared_ptr<base::TabletLog> log)
    : limits_(limits), start_(std::move(start)), log_(std::move(log)) {}

void WorkerPool::submit(WorkerJob job) {
  {
    std::lock_guard guard(lock_);
    if (running_ >= limits_.running) {
      if (waiting_.size() < limits_.waiting) {
        waiting_.push_back(std::move(job));
      } else if (!std::exchange(drop_logged_, true)) {
        base::log_line(REQUESTS_DROPPED);
      }
      return;
    }
    ++running_;
  }
  auto started = start_([self = shared_from_this(), job = std::move(job)]() mutable {
    self->run_from(std::move(job));
  });
  if (!started) {
    {
      std::lock_guard guard(lock_);
      --running_;
    }
    const std::string line = base::fill(WORKER_NOT_STARTED, started.error().text);
    base::log_tablet_line(log_.get(), WORKER_NOT_STARTED, line);
  }
}

void WorkerPool::run_from(WorkerJob job) {
  for (;;) {
    job();
    job = nullptr;  // its copies go before the next job, as a worker of its own would end
    std::lock_guard guard(lock_);
    if (waiting_.empty()) {
      --running_;
      return;
    }
    job = std::move(waiting_.front());
    waiting_.pop_front();
  }
}

}  // namespace ovelt::input

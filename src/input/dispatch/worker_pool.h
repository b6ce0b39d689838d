// The worker threads of one stream's commands and window pulls, few at a time, so that a
// tablet sending requests without end cannot make threads without end.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "log/tablet_log.h"
#include "platform/error.h"

namespace ovelt::input {

// At most this many worker threads of a stream at once; a normal tablet has one or two.
inline constexpr size_t MAX_RUNNING_WORKERS = 4;
// Requests beyond them wait their turn, in order, up to this many; later ones are dropped.
inline constexpr size_t MAX_WAITING_WORKERS = 64;

using WorkerJob = std::move_only_function<void()>;
using ThreadStart = std::function<Result<void>(std::move_only_function<void()>)>;

// Runs jobs on detached threads, at most `running` at a time; a thread that finishes its job
// takes the next waiting one. Beyond `waiting` queued jobs a job is dropped; the first drop of
// the pool is logged. Shared by the input thread and its workers, which may outlive it.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
 public:
  struct Limits {
    size_t running = MAX_RUNNING_WORKERS;
    size_t waiting = MAX_WAITING_WORKERS;
  };

  static std::shared_ptr<WorkerPool> make(Limits limits, ThreadStart start,
                                          std::shared_ptr<base::TabletLog> log);

  void submit(WorkerJob job);

 private:
  WorkerPool(Limits limits, ThreadStart start, std::shared_ptr<base::TabletLog> log);
  void run_from(WorkerJob job);

  const Limits limits_;
  const ThreadStart start_;
  const std::shared_ptr<base::TabletLog> log_;
  std::mutex lock_;
  std::deque<WorkerJob> waiting_;
  size_t running_ = 0;
  bool drop_logged_ = false;
};

}  // namespace ovelt::input

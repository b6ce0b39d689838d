// What the benchmarks count per thread: heap allocations (through the replaced operator new;
// include this header in exactly one file of a benchmark program), system calls (the kernel's
// raw_syscalls:sys_enter tracepoint through perf_event_open) and CPU time.
#pragma once

#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>

namespace ovelt::bench {

inline thread_local uint64_t t_allocations = 0;

// Heap allocations made by the calling thread so far.
inline uint64_t thread_allocations() { return t_allocations; }

// Out of line, so that the compiler does not pair the free with the operator new it sees.
[[gnu::noinline]] inline void release(void* p) noexcept { std::free(p); }

// CPU time of the calling thread.
inline double thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// User and system CPU time of the calling thread, as the kernel splits it.
struct ThreadTimes {
  double user_ns = 0;
  double system_ns = 0;
};
inline ThreadTimes thread_times() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto ns = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_usec) * 1e3;
  };
  return ThreadTimes{ns(usage.ru_utime), ns(usage.ru_stime)};
}

// Counts the system calls that the thread which made it enters; nothing where the kernel
// does not offer the tracepoint to this process (then run the program under strace -f -c).
class SyscallCounter {
 public:
  SyscallCounter() {
    std::optional<uint64_t> id;
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
      std::ifstream file(path);
      uint64_t value = 0;
      if (file >> value) {
        id = value;
        break;
      }
    }
    if (!id) return;
    perf_event_attr attr{};
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = *id;
    attr.sample_period = 0;
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;
  ~SyscallCounter() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool available() const { return fd_ >= 0; }
  // System calls entered so far (the read itself counts as one).
  uint64_t value() const {
    uint64_t count = 0;
    if (fd_ < 0 || ::read(fd_, &count, sizeof count) != sizeof count) return 0;
    return count;
  }

 private:
  int fd_ = -1;
};

}  // namespace ovelt::bench

void* operator new(size_t size) {
  ++ovelt::bench::t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { ovelt::bench::release(p); }
void operator delete[](void* p) noexcept { ovelt::bench::release(p); }
void operator delete(void* p, size_t) noexcept { ovelt::bench::release(p); }
void operator delete[](void* p, size_t) noexcept { ovelt::bench::release(p); }

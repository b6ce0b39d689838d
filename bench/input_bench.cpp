// The tablet's touch path: a touch frame sealed and written by the tablet's side of a loopback
// link, read and opened by the link reader, passed through the channel to the input thread,
// applied to the contact table and injected (the simulated InjectTouchInput call, whose time
// ends the measurement). One contact goes down and then moves between the screen's two edges
// with every frame, so each frame gives one injection at a column other than the last one's;
// an injection at the last column is a refresh of the held contact after 50 ms without a
// frame (when the sender was held up), counted apart.
//
// Runs 20 000 frames at 120 frames per second (about 3 minutes) and 100 000 at 1000 frames per
// second, and reports the latency's 50th, 99th and 99.9th percentiles and the heap allocations
// per frame of the PC's side (link reader and input thread) and of the tablet's sender; and, for
// comparison, the same thread hand-overs with nothing of the program between them. Both rates
// are paced, so the latency is that of a frame, not of a backlog; the throughput (frames per
// second when the sender writes as fast as it can) is a run of its own, without latencies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "dispatch/input_thread.h"
#include "pair/records.h"
#include "pair/socket_io.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "sim/sim.h"
#include "sim/sim_injection.h"
#include "support/sim_desktops.h"
#include "util/channel.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_sender_allocations{0};
thread_local bool t_sender = false;

[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(size_t size) {
  (t_sender ? g_sender_allocations : g_allocations).fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace {

using namespace ovelt;
using namespace std::chrono_literals;

using testkit::TABLET_NAME;

struct Loopback {
  platform::TcpSocket tablet;
  platform::TcpSocket pc;
};

Loopback loopback() {
  auto listener = platform::TcpListener::bind({platform::IpAddress::v4(127, 0, 0, 1), 0}, 1);
  auto local = listener.value().local_address();
  auto tablet = platform::TcpSocket::connect(local.value(), 3000ms);
  auto pc = listener->accept();
  (void)tablet.value().set_no_delay(true);
  return Loopback{std::move(*tablet), std::move(pc.value())};
}

std::vector<uint8_t> touch_frame(uint8_t kind, uint16_t a, uint16_t b) {
  return {1,
          0,
          kind,
          static_cast<uint8_t>(a >> 8),
          static_cast<uint8_t>(a),
          static_cast<uint8_t>(b >> 8),
          static_cast<uint8_t>(b)};
}

double percentile_us(std::vector<int64_t> ns, double p) {
  const size_t k = std::min(ns.size() - 1, static_cast<size_t>(p * static_cast<double>(ns.size())));
  std::nth_element(ns.begin(), ns.begin() + static_cast<std::ptrdiff_t>(k), ns.end());
  return static_cast<double>(ns[k]) / 1000.0;
}

// The latency of each frame, from when it was written to when it arrived, as the counters
// p50_us, p99_us, p99.9_us and max_us.
void report_latency(benchmark::State& state, const std::vector<platform::Instant>& written,
                    const std::vector<platform::Instant>& arrived) {
  std::vector<int64_t> latency(written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    latency[i] =
        std::chrono::duration_cast<std::chrono::nanoseconds>(arrived[i] - written[i]).count();
  }
  state.counters["p50_us"] = percentile_us(latency, 0.50);
  state.counters["p99_us"] = percentile_us(latency, 0.99);
  state.counters["p99.9_us"] = percentile_us(latency, 0.999);
  state.counters["max_us"] = percentile_us(latency, 1.0);
}

// At fps 0 (as fast as the sender writes) the frames per second from the first write to the
// last arrival; else the latencies.
void report(benchmark::State& state, int64_t fps, const std::vector<platform::Instant>& written,
            const std::vector<platform::Instant>& arrived) {
  if (fps > 0) {
    report_latency(state, written, arrived);
    return;
  }
  const std::chrono::duration<double> took = arrived[written.size() - 1] - written.front();
  state.counters["frames_per_s"] = static_cast<double>(written.size()) / took.count();
}

// Waits until frame i is due at fps frames per second from start (at once for 0).
void pace(std::chrono::steady_clock::time_point start, size_t i, int64_t fps) {
  if (fps > 0)
    std::this_thread::sleep_until(start + i * std::chrono::nanoseconds(1'000'000'000 / fps));
}

// state.range(0): frames per second, 0 for as fast as the sender can write; state.range(1):
// frames.
void BM_TouchFrameToInjection(benchmark::State& state) {
  const int64_t fps = state.range(0);
  const auto frames = static_cast<size_t>(state.range(1));
  const std::filesystem::path appdata =
      std::filesystem::temp_directory_path() / ("ovelt-input-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(appdata);
  setenv("APPDATA", appdata.c_str(), 1);
  sim::set_desktop(testkit::desktop_with_tablet_screen());
  sim::record_input_calls(false);

  std::vector<platform::Instant> injected(frames + 16);
  std::atomic<size_t> injections{0};
  std::atomic<size_t> refreshes{0};
  int32_t last_column = -1;  // only the input thread injects
  sim::set_touch_injection_listener(
      [&](std::span<const platform::PointerTouchInfo> contacts, platform::Instant at) {
        const int32_t column = contacts[0].pointer_info.pixel_location.x;
        if (column == last_column) {
          refreshes.fetch_add(1, std::memory_order_relaxed);
          return;
        }
        last_column = column;
        const size_t k = injections.load(std::memory_order_relaxed);
        if (k < injected.size()) injected[k] = at;
        injections.store(k + 1, std::memory_order_release);
      });

  link::Key32 key{};
  key.fill(0x42);
  auto sender_cipher = link::RecordCipher::create(key).value();
  Loopback link_ends = loopback();
  input::InputThreadContext context{
      link::RecordCipher::create(key).value(),  std::make_shared<input::RequestedRotation>(0),
      std::make_shared<input::EncoderSlot>(),   std::move(link_ends.pc),
      std::make_shared<input::OutgoingQueue>(), TABLET_NAME};
  std::thread input_thread(
      [context = std::move(context)]() mutable { input::run_input_thread(std::move(context)); });

  // The contact goes down first (a new gesture reads the screen's rectangle), outside the
  // measurement.
  (void)link::write_record(sender_cipher, link_ends.tablet, touch_frame(0, 0, 0));
  while (injections.load() < 1) std::this_thread::sleep_for(1ms);
  injections.store(0);
  refreshes.store(0);

  std::vector<platform::Instant> written(frames);
  uint64_t pc_allocations = 0;
  uint64_t sender_allocations = 0;
  size_t refreshed = 0;
  for (auto _ : state) {
    const uint64_t pc_before = g_allocations.load();
    const uint64_t sender_before = g_sender_allocations.load();
    t_sender = true;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < frames; ++i) {
      pace(start, i, fps);
      const auto frame = touch_frame(0, i % 2 == 0 ? 65535 : 0, static_cast<uint16_t>(i * 3));
      written[i] = platform::monotonic_now();
      if (!link::write_record(sender_cipher, link_ends.tablet, frame)) {
        state.SkipWithError("write failed");
        break;
      }
    }
    t_sender = false;
    while (injections.load() < frames) std::this_thread::sleep_for(1ms);
    pc_allocations = g_allocations.load() - pc_before;
    sender_allocations = g_sender_allocations.load() - sender_before;
    refreshed = refreshes.load();
  }

  (void)link_ends.tablet.shutdown_both();
  link_ends.tablet.close();
  input_thread.join();
  sim::set_touch_injection_listener(nullptr);
  std::filesystem::remove_all(appdata);

  state.counters["frames"] = static_cast<double>(frames);
  injected.resize(frames);
  report(state, fps, written, injected);
  state.counters["refreshes"] = static_cast<double>(refreshed);
  state.counters["pc_allocations_per_frame"] =
      static_cast<double>(pc_allocations) / static_cast<double>(frames);
  state.counters["sender_allocations_per_frame"] =
      static_cast<double>(sender_allocations) / static_cast<double>(frames);
}

// The same two hand-overs without the program: 27-byte messages (the size of a touch frame's
// record) over a loopback connection to a reader thread, which passes each into a channel to a
// second thread that takes the time. What this machine's scheduler alone costs the path.
void BM_LoopbackHandoffBaseline(benchmark::State& state) {
  const int64_t fps = state.range(0);
  const auto frames = static_cast<size_t>(state.range(1));
  constexpr size_t MESSAGE = 27;
  Loopback ends = loopback();
  auto [sender, receiver] = base::make_channel<std::vector<uint8_t>>();
  std::thread reader([socket = std::move(ends.pc), sender = std::move(sender)]() mutable {
    for (;;) {
      std::vector<uint8_t> message(MESSAGE);
      if (!link::read_exact(socket, message)) return;
      if (!sender.send(std::move(message))) return;
    }
  });
  std::vector<platform::Instant> taken(frames);
  std::thread taker([&, receiver = std::move(receiver)]() mutable {
    size_t k = 0;
    for (;;) {
      auto received = receiver.receive_for(input::HELD_CONTACT_REFRESH);
      if (received.status == base::ReceiveStatus::Closed) return;
      if (received.status == base::ReceiveStatus::Value && k < frames)
        taken[k++] = platform::monotonic_now();
    }
  });
  std::vector<platform::Instant> written(frames);
  const std::vector<uint8_t> message(MESSAGE, 0x5A);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < frames; ++i) {
      pace(start, i, fps);
      written[i] = platform::monotonic_now();
      if (!link::write_all(ends.tablet, message)) {
        state.SkipWithError("write failed");
        break;
      }
    }
  }
  (void)ends.tablet.shutdown_both();
  ends.tablet.close();
  reader.join();
  taker.join();
  report(state, fps, written, taken);
}

// Paced at 120 and at 1000 frames per second, and the throughput at full speed.
void at_each_rate(benchmark::internal::Benchmark* b) {
  b->ArgNames({"fps", "frames"})
      ->Args({120, 20'000})
      ->Args({1000, 100'000})
      ->Args({0, 100'000})
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TouchFrameToInjection)->Apply(at_each_rate);
BENCHMARK(BM_LoopbackHandoffBaseline)->Apply(at_each_rate);

}  // namespace

BENCHMARK_MAIN();

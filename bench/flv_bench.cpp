// next_frame and next_frame_in_place over an endless in-memory FLV stream shaped like the encoder's
// 1080p output at 15 Mbit/s and 60 frames per second: one sequence header, then groups of 120
// frames whose first is a key frame, read in pipe-sized pieces.
//
// Reports the bytes of FLV read per second and the heap allocations per frame (counted by
// the replaced operator new of counters.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "counters.h"
#include "flv/flv_reader.h"
#include "flv_stream.h"

using namespace ovelt::bench;

namespace {

constexpr size_t PIPE_CHUNK = 65536;

// The head once, then the group again and again, at most one pipe buffer per read.
class EndlessStream final : public ovelt::platform::ByteStream {
 public:
  explicit EndlessStream(const Stream& stream) : stream_(stream) {}
  ovelt::Result<size_t> read(std::span<uint8_t> buffer) override {
    const std::string& part = in_head_ ? stream_.head : stream_.group;
    const size_t n = std::min({buffer.size(), PIPE_CHUNK, part.size() - offset_});
    std::memcpy(buffer.data(), part.data() + offset_, n);
    offset_ += n;
    total_ += n;
    if (offset_ == part.size()) {
      in_head_ = false;
      offset_ = 0;
    }
    return n;
  }
  uint64_t total() const { return total_; }

 private:
  const Stream& stream_;
  bool in_head_ = true;
  size_t offset_ = 0;
  uint64_t total_ = 0;
};

// next() reads one frame from the reader.
template <typename Next>
void read_frames(benchmark::State& state, Next&& next) {
  static const Stream stream = make_stream();
  auto source = std::make_unique<EndlessStream>(stream);
  EndlessStream* counter = source.get();
  ovelt::media::FlvReader reader(std::move(source));
  // The header, the sequence header and the first frame before the clock starts.
  if (!next(reader)) state.SkipWithError("bad stream");
  const uint64_t bytes_before = counter->total();
  const uint64_t allocations_before = thread_allocations();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto frame = next(reader);
    benchmark::DoNotOptimize(frame);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const uint64_t allocations = thread_allocations() - allocations_before;
  // Bytes handed to the reader, which reads ahead by at most one buffer.
  state.SetBytesProcessed(static_cast<int64_t>(counter->total() - bytes_before));
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["frame_budget_percent"] = benchmark::Counter(
      elapsed.count() / FRAME_BUDGET_NS * 100.0, benchmark::Counter::kAvgIterations);
}

void BM_NextFrame1080p(benchmark::State& state) {
  read_frames(state,
              [](ovelt::media::FlvReader& reader) { return ovelt::media::next_frame(reader); });
}

// The access unit built in the reader's buffer, as the stream loop reads it.
void BM_NextFrameInPlace1080p(benchmark::State& state) {
  read_frames(state, [](ovelt::media::FlvReader& reader) {
    return ovelt::media::next_frame_in_place(reader);
  });
}

}  // namespace

BENCHMARK(BM_NextFrame1080p);
BENCHMARK(BM_NextFrameInPlace1080p);

BENCHMARK_MAIN();

// next_frame over an endless in-memory FLV stream shaped like the encoder's 1080p output at
// 15 Mbit/s and 60 frames per second: one sequence header, then groups of 120 frames whose
// first is a key frame, read in pipe-sized pieces.
//
// Reports the bytes of FLV read per second and the heap allocations per frame (counted by
// the replaced operator new below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "flv/flv_reader.h"

using namespace ovelt::media;

namespace {
std::atomic<uint64_t> g_allocations{0};

// Out of line, so that the compiler does not pair the free with the operator new it sees.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace {

constexpr uint32_t BITRATE = 15'000'000;
constexpr uint32_t FPS = 60;
constexpr uint32_t GROUP = 2 * FPS;
constexpr size_t KEY_FRAME_BYTES = 200'000;
// What is left of a group's bits, spread over its other frames.
constexpr size_t INTER_FRAME_BYTES = (BITRATE / 8 * GROUP / FPS - KEY_FRAME_BYTES) / (GROUP - 1);
constexpr size_t PIPE_CHUNK = 65536;

std::string be(uint32_t value, int width) {
  std::string out;
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
  return out;
}

std::string video_tag(uint8_t first_byte, uint8_t packet_type, const std::string& body) {
  const std::string data = std::string(1, static_cast<char>(first_byte)) +
                           std::string(1, static_cast<char>(packet_type)) + std::string(3, '\0') +
                           body;
  return std::string(1, '\x09') + be(static_cast<uint32_t>(data.size()), 3) + std::string(7, '\0') +
         data + be(static_cast<uint32_t>(data.size() + 11), 4);
}

std::string nal(uint8_t header, size_t size, std::mt19937& random) {
  std::string unit(size, '\0');
  unit[0] = static_cast<char>(header);
  for (size_t i = 1; i < size; ++i) unit[i] = static_cast<char>(random());
  return be(static_cast<uint32_t>(size), 4) + unit;
}

struct Stream {
  std::string head;   // FLV header and the sequence header
  std::string group;  // one group of frames, repeated for ever
};

Stream make_stream() {
  std::mt19937 random(1);
  Stream s;
  s.head = std::string("FLV\x01\x01", 5) + be(9, 4) + be(0, 4);
  std::string avcc("\x01\x64\x00\x2a\xff\xe1", 6);
  const std::string sps("\x67\x64\x00\x2a\xac\xd9\x40\x78\x02\x27\xe5\x9a\x80\x80\x80\xa0", 16);
  const std::string pps("\x68\xeb\xe3\xcb\x22\xc0", 6);
  avcc += be(static_cast<uint32_t>(sps.size()), 2) + sps + "\x01" +
          be(static_cast<uint32_t>(pps.size()), 2) + pps;
  s.head += video_tag(0x17, 0, avcc);
  std::uniform_int_distribution<int> spread(-20, 20);
  for (uint32_t i = 0; i < GROUP; ++i) {
    if (i == 0) {
      s.group += video_tag(0x17, 1, nal(0x06, 40, random) + nal(0x65, KEY_FRAME_BYTES, random));
    } else {
      const size_t size = INTER_FRAME_BYTES * static_cast<size_t>(100 + spread(random)) / 100;
      s.group += video_tag(0x27, 1, nal(0x41, size, random));
    }
  }
  return s;
}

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

void BM_NextFrame1080p(benchmark::State& state) {
  static const Stream stream = make_stream();
  auto source = std::make_unique<EndlessStream>(stream);
  EndlessStream* counter = source.get();
  ovelt::media::FlvReader reader(std::move(source));
  // The header, the sequence header and the first frame before the clock starts.
  if (!ovelt::media::next_frame(reader)) state.SkipWithError("bad stream");
  const uint64_t bytes_before = counter->total();
  const uint64_t allocations_before = g_allocations.load();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto frame = ovelt::media::next_frame(reader);
    benchmark::DoNotOptimize(frame);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const uint64_t allocations = g_allocations.load() - allocations_before;
  // Bytes handed to the reader, which reads ahead by at most one buffer.
  state.SetBytesProcessed(static_cast<int64_t>(counter->total() - bytes_before));
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  // Share of the 1/60 s that each frame may take.
  constexpr double FRAME_BUDGET_NS = 1e9 / FPS;
  state.counters["frame_budget_percent"] = benchmark::Counter(
      elapsed.count() / FRAME_BUDGET_NS * 100.0, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_NextFrame1080p);

BENCHMARK_MAIN();

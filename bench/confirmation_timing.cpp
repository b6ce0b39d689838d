// Whether verify_confirmation (and the comparison inside it) takes the same time whichever byte
// of the received confirmation differs: a statistical test in the manner of dudect. Classes of
// inputs (the first byte wrong, the last byte wrong, all bytes right) are measured in random
// order, the slowest tenth of each class dropped, and Welch's t compares the means. |t| above
// 10 is a difference that is almost surely there; the program then exits with 1. A loop that
// stops at the first difference is measured the same way, to show that the test can tell.
//
// Usage: build/linux/bench/confirmation_timing [SAMPLES]   (default 400000 per comparison)
#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "pair/crypto.h"

using namespace ovelt::link;

namespace {

constexpr double LEAK_T = 10.0;

struct Stats {
  double mean = 0;
  double variance = 0;
  size_t count = 0;
};

// Mean and variance of the samples without their slowest tenth (interrupts, migrations).
Stats stats_of(std::vector<uint64_t> samples) {
  std::sort(samples.begin(), samples.end());
  samples.resize(samples.size() * 9 / 10);
  Stats s;
  s.count = samples.size();
  for (const uint64_t v : samples) s.mean += static_cast<double>(v);
  s.mean /= static_cast<double>(s.count);
  for (const uint64_t v : samples) {
    const double d = static_cast<double>(v) - s.mean;
    s.variance += d * d;
  }
  s.variance /= static_cast<double>(s.count - 1);
  return s;
}

double welch_t(const Stats& a, const Stats& b) {
  return (a.mean - b.mean) / std::sqrt(a.variance / static_cast<double>(a.count) +
                                       b.variance / static_cast<double>(b.count));
}

// Cycles of `repeat` calls of measure(class) for each sample, classes in random order.
template <class Measure>
std::array<std::vector<uint64_t>, 3> measure_classes(size_t samples, int repeat, Measure measure) {
  std::array<std::vector<uint64_t>, 3> out;
  std::mt19937_64 random(12345);
  for (size_t i = 0; i < samples; ++i) {
    const size_t which = random() % 3;
    const uint64_t start = __rdtsc();
    for (int r = 0; r < repeat; ++r) measure(which);
    out[which].push_back(__rdtsc() - start);
  }
  return out;
}

bool report(const char* what, const std::array<std::vector<uint64_t>, 3>& samples) {
  const Stats first = stats_of(samples[0]);
  const Stats last = stats_of(samples[1]);
  const Stats equal = stats_of(samples[2]);
  const double t_first_last = welch_t(first, last);
  const double t_first_equal = welch_t(first, equal);
  std::printf(
      "%s: cycles first byte wrong %.1f, last byte wrong %.1f, all right %.1f; "
      "t(first, last) = %.2f, t(first, right) = %.2f\n",
      what, first.mean, last.mean, equal.mean, t_first_last, t_first_equal);
  return std::fabs(t_first_last) < LEAK_T && std::fabs(t_first_equal) < LEAK_T;
}

// For comparison: a byte loop that stops at the first difference, which the test must tell.
[[gnu::noinline]] bool early_exit_equal(ByteView a, ByteView b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t samples = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 400000;
  Key32 key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
  const Key32 right = hmac_sha256_parts(confirm_key(key), {bytes_of(TABLET_ROLE)});
  std::array<Key32, 3> received = {right, right, right};
  received[0][0] ^= 0x01;
  received[1][31] ^= 0x01;

  volatile bool sink = false;
  const bool whole = report("verify_confirmation", measure_classes(samples, 1, [&](size_t c) {
                              sink = verify_confirmation(key, received[c]);
                            }));
  const bool compare = report("constant_time_equal", measure_classes(samples, 64, [&](size_t c) {
                                sink = constant_time_equal(right, received[c]);
                              }));
  const bool control = !report(
      "control, early exit (must differ)",
      measure_classes(samples, 64, [&](size_t c) { sink = early_exit_equal(right, received[c]); }));
  if (!control) std::printf("the control shows no difference: the measurement is too coarse\n");
  const bool same = whole && compare && control;
  std::printf("%s\n", same ? "no difference found" : "the time depends on which byte differs");
  return same ? 0 : 1;
}

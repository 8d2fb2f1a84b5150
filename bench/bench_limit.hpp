// bench/bench_limit.hpp: how far a kernel is from its limit. Each benchmark
// of a per-pixel or per-reflection kernel also times, in the same run, the
// least work over the same data (a plain pass over the bytes, memcpy, a
// vectorised exponential or cosine over the same count) and reports it with
// the ratio of the two, so that a figure read on a loaded machine still
// says how much is left to gain.
#ifndef TESSARYNE_BENCH_BENCH_LIMIT_HPP
#define TESSARYNE_BENCH_BENCH_LIMIT_HPP

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench_limit {

using lanes8 = int32_t __attribute__((vector_size(32)));

// The least any pass that reads n counts can cost: one vectorised read of
// them, ORed together (no carry, no conversion), built for the machine's
// best vector unit. A plain `for (v : image) s += v` compiles to a scalar
// loop at the project's -O2 and takes three times as long.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"), maybe_unused]]
static int32_t or_pass(const int32_t* p, std::size_t n) {
  lanes8 acc[4] = {};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) {
      lanes8 v;
      std::memcpy(&v, p + i + 8 * k, sizeof v);
      acc[k] |= v;
    }
  int32_t out = 0;
  for (; i < n; ++i) out |= p[i];
  for (const lanes8& a : acc)
    for (int q = 0; q < 8; ++q) out |= a[q];
  return out;
}

// The least a pass that reads 4n counts and writes n can cost: out[i]
// the OR of p[i], p[i + n], p[i + 2n] and p[i + 3n], four streams read
// and one written, vectorised.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"), maybe_unused]]
static void read_four_write_one(const int32_t* p, int32_t* out, std::size_t n) {
  const int32_t *a = p, *b = p + n, *c = p + 2 * n, *d = p + 3 * n;
  for (std::size_t i = 0; i < n; ++i) out[i] = a[i] | b[i] | c[i] | d[i];
}

// A colour table of 4096 RGB entries (grey levels) for lookup_stream.
inline std::vector<uint8_t> grey_table() {
  std::vector<uint8_t> t(4096 * 3);
  for (std::size_t k = 0; k < 4096; ++k) t[3 * k] = t[3 * k + 1] = t[3 * k + 2] = static_cast<uint8_t>(k >> 4);
  return t;
}

// The least a mapping of n counts in lo..hi to RGB texels can cost: each
// count read in memory order, its entry of a 4096-entry table (the count's
// place in lo..hi, shifted to fit) looked up, three bytes written.
inline void lookup_stream(const int32_t* v, std::size_t n, int32_t lo, int32_t hi, const uint8_t* table, uint8_t* out) {
  int shift = 0;
  while ((static_cast<int64_t>(hi) - lo) >> shift >= 4096) ++shift;
  for (std::size_t i = 0; i < n; ++i, out += 3) {
    const int64_t k = std::clamp<int64_t>(static_cast<int64_t>(v[i]) - lo, 0, static_cast<int64_t>(hi) - lo) >> shift;
    std::memcpy(out, table + 3 * k, 3);
  }
}

// Seconds of this thread's processor time (the clock Google Benchmark
// reports by default), or of the wall clock for benchmarks that use real time.
inline double now(bool real_time) {
  timespec ts{};
  clock_gettime(real_time ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The best of `repeats` runs of f, in seconds: the least the limit takes.
template <class F>
double best_seconds(F&& f, bool real_time = false, int repeats = 7) {
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const double t0 = now(real_time);
    f();
    best = std::min(best, now(real_time) - t0);
  }
  return best;
}

// Times the benchmark loop on the clock Google Benchmark reports, so that
// the ratio to the limit can be set when the loop is done:
//   bench_limit::loop_timer timer;
//   for (auto _ : state) ...;
//   timer.stop();
//   bench_limit::report(state, timer, limit_seconds);
// stop() comes before the limit is timed: the limit is usually timed in the
// argument list of report(), and would otherwise count as loop time.
struct loop_timer {
  bool real_time;
  double start;
  double stopped = -1.0;
  explicit loop_timer(bool real = false) : real_time(real), start(now(real)) {}
  void stop() { stopped = now(real_time) - start; }
  double elapsed() const { return stopped >= 0.0 ? stopped : now(real_time) - start; }
};

// Counters limit_ms (the limit's time) and x_limit (the benchmark's time per
// iteration over the limit's).
inline void report(benchmark::State& state, const loop_timer& timer, double limit_seconds) {
  const auto iterations = std::max<benchmark::IterationCount>(state.iterations(), 1);
  const double per_iteration = timer.elapsed() / static_cast<double>(iterations);
  state.counters["limit_ms"] = limit_seconds * 1e3;
  state.counters["x_limit"] = per_iteration / limit_seconds;
}

}  // namespace bench_limit

#endif

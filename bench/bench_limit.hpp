// bench/bench_limit.hpp: how far a kernel is from its limit. Each benchmark
// of a per-pixel or per-reflection kernel also times, in the same run, the
// least work over the same data (a plain pass over the bytes, memcpy, a
// vectorised exponential or cosine over the same count) and reports it with
// the ratio of the two, so that a figure read on a loaded machine still
// says how much is left to gain. The limits' kernels are compiled for this
// machine (bench/limits/); this header times them and reports the ratios.
#ifndef TESSARYNE_BENCH_BENCH_LIMIT_HPP
#define TESSARYNE_BENCH_BENCH_LIMIT_HPP

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/limits/limit_kernels.hpp"

namespace bench_limit {

// A colour table of 4096 RGB entries (grey levels) for lookup_stream.
inline std::vector<uint8_t> grey_table() {
  std::vector<uint8_t> t(4096 * 3);
  for (std::size_t k = 0; k < 4096; ++k) t[3 * k] = t[3 * k + 1] = t[3 * k + 2] = static_cast<uint8_t>(k >> 4);
  return t;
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

// A kernel and its limit timed in turn, one run of the limit after each run
// of the kernel: this machine's speed drifts from one moment to the next
// (by half and more on a busy VM), and a limit timed apart, as its best of
// a few runs, meets a quicker moment than the kernel's mean over its loop.
// Each pair sees the same moment; the ratio is the median of the pairs'.
//   bench_limit::paired pairs;
//   for (auto _ : state) {
//     pairs.kernel([&] { ... });
//     state.PauseTiming();
//     pairs.limit([&] { ... });
//     state.ResumeTiming();
//   }
//   pairs.report(state);
struct paired {
  bool real_time = false;
  std::vector<double> kernels, limits;
  template <class F>
  void kernel(F&& f) {
    const double t0 = now(real_time);
    f();
    kernels.push_back(now(real_time) - t0);
  }
  template <class F>
  void limit(F&& f) {
    const double t0 = now(real_time);
    f();
    limits.push_back(now(real_time) - t0);
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
  }
  // The kernel's median time.
  double kernel_median() const { return median(kernels); }
  // Counters limit_ms (the limit's median), x_limit (the median of the
  // pairs' ratios) and x_limit_best (the kernel's best over the limit's
  // best: the two at their quickest moments), each name after `prefix`
  // where a kernel is paired with a second limit too.
  void report(benchmark::State& state, const std::string& prefix = "") const {
    std::vector<double> ratios;
    const std::size_t n = std::min(kernels.size(), limits.size());
    for (std::size_t i = 0; i < n; ++i) ratios.push_back(kernels[i] / limits[i]);
    if (n == 0) return;
    state.counters[prefix + "limit_ms"] = 1e3 * median(limits);
    state.counters[prefix + "x_limit"] = median(ratios);
    state.counters[prefix + "x_limit_best"] = *std::min_element(kernels.begin(), kernels.end()) /
                                     *std::min_element(limits.begin(), limits.end());
  }
};

// A zero-filled block of at least `bytes` on a 2 MB boundary in whole 2 MB
// pages where the system has them: the page cache a reader copies from is
// mapped so, and a limit's buffer on small pages would pay for address
// translations the reader's source does not.
struct whole_pages {
  std::size_t bytes;
  std::unique_ptr<unsigned char, decltype(&std::free)> p;
  explicit whole_pages(std::size_t n)
      : bytes((n + (2 << 20) - 1) / (2 << 20) * (2 << 20)),
        p(static_cast<unsigned char*>(std::aligned_alloc(2 << 20, bytes)), &std::free) {
    ::madvise(p.get(), bytes, MADV_HUGEPAGE);
    std::memset(p.get(), 0, bytes);
  }
  template <class T>
  T* as() const {
    return reinterpret_cast<T*>(p.get());
  }
};

}  // namespace bench_limit

#endif

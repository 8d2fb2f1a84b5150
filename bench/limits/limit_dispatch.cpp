// bench/limits/limit_dispatch.cpp: each pass of the limits from the
// quicker of its two builds on this machine. The choice is made on the
// pass's first call long enough to time (quicker() below), from the best
// of three runs of each build on that call's own arguments (every build
// writes the same results), and kept for the process: the limits are timed
// as the best of several runs, so the first call's extra runs never count.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <type_traits>

#include "bench/limits/limit_kernels.hpp"

namespace bench_limit {

namespace {

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A build's run of a pass is timed as `repeats` calls at least this long
// (in seconds): a shorter one is below what the clock and this machine's
// noise let two builds be told apart by.
constexpr double shortest_timed = 50e-6;
constexpr int most_repeats = 1 << 12;

// Runs the quicker of narrow and wide on args, choosing it first where
// choice (0 until then, 1 narrow, 2 wide) is not yet made: each build's
// best of three runs of as many calls as take shortest_timed. A call that
// even so many times takes less (an empty table) decides nothing, and the
// next call times the builds again.
template <class R, class... P, class... A>
R quicker(std::atomic<int>& choice, R (*narrow)(P...), R (*wide)(P...), A... args) {
  if (choice.load(std::memory_order_relaxed) == 0) {
    const auto run = [&](int w, int repeats) {
      const double t0 = seconds();
      for (int k = 0; k < repeats; ++k) {
        if constexpr (std::is_void_v<R>) {
          (w == 0 ? narrow : wide)(args...);
        } else {
          volatile R kept = (w == 0 ? narrow : wide)(args...);
          (void)kept;
        }
      }
      return seconds() - t0;
    };
    int repeats = 1;
    while (run(0, repeats) < shortest_timed && repeats < most_repeats) repeats *= 2;
    double best[2] = {1e30, 1e30};
    for (int r = 0; r < 3; ++r)
      for (int w = 0; w < 2; ++w) best[w] = std::min(best[w], run(w, repeats));
    if (std::min(best[0], best[1]) >= shortest_timed)
      choice.store(best[1] < best[0] ? 2 : 1, std::memory_order_relaxed);
  }
  return (choice.load(std::memory_order_relaxed) == 2 ? wide : narrow)(args...);
}

}  // namespace

#define BENCH_LIMIT_PASS(R, name, PARAMS, ...)                                                        \
  R name PARAMS {                                                                                        \
    static std::atomic<int> choice{0};                                                                   \
    return quicker(choice, static_cast<R(*) PARAMS>(w256::name), static_cast<R(*) PARAMS>(w512::name), \
                   __VA_ARGS__);                                                                              \
  }

BENCH_LIMIT_PASS(int32_t, read_pass, (const int32_t* p, std::size_t n), p, n)
BENCH_LIMIT_PASS(void, read_write_pass, (const int32_t* p, int32_t* out, std::size_t n), p, out, n)
BENCH_LIMIT_PASS(void, widen_pass, (const uint16_t* p, int32_t* out, std::size_t n), p, out, n)
BENCH_LIMIT_PASS(void, read_four_write_one, (const int32_t* p, int32_t* out, std::size_t n), p, out, n)
BENCH_LIMIT_PASS(void, lookup_stream,
                 (const int32_t* v, std::size_t n, int32_t lo, int32_t hi, const uint8_t* table, uint8_t* out), v, n,
                 lo, hi, table, out)
BENCH_LIMIT_PASS(void, multiply_add_pass, (const float* a, float s, float* out, std::size_t n), a, s, out, n)
BENCH_LIMIT_PASS(void, fill_pass, (float* out, std::size_t n, float v), out, n, v)
BENCH_LIMIT_PASS(void, cos_pass, (const float* x, float* out, std::size_t n), x, out, n)
BENCH_LIMIT_PASS(void, cos_pass, (const double* x, double* out, std::size_t n), x, out, n)
BENCH_LIMIT_PASS(void, sincos_pass, (const float* x, float* s, float* c, std::size_t n), x, s, c, n)
BENCH_LIMIT_PASS(void, sincos_pass, (const double* x, double* s, double* c, std::size_t n), x, s, c, n)
BENCH_LIMIT_PASS(void, exp_pass, (const float* x, float* out, std::size_t n), x, out, n)
BENCH_LIMIT_PASS(void, exp_pass, (const double* x, double* out, std::size_t n), x, out, n)
BENCH_LIMIT_PASS(void, exp_stream_pass,
                 (const float* x, std::size_t period, const float* a, float* out, std::size_t n,
                  const result_records* records),
                 x, period, a, out, n, records)
BENCH_LIMIT_PASS(void, cos_sum_stream_pass,
                 (const float* x, const float* e, std::size_t k, std::size_t period, float* out, std::size_t n), x, e,
                 k, period, out, n)

#undef BENCH_LIMIT_PASS

// The string copy is one instruction in either build.
void copy_pass(const void* from, void* to, std::size_t n) { w256::copy_pass(from, to, n); }

}  // namespace bench_limit

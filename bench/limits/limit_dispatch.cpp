// bench/limits/limit_dispatch.cpp: each pass of the limits from the
// quicker of its two builds on this machine. The choice is made on the
// pass's first call, from the best of three runs of each build on that
// call's own arguments (every build writes the same results), and kept for
// the process: the limits are timed as the best of several runs, so the
// first call's extra runs never count.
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

// Runs the quicker of narrow and wide on args, choosing it first where
// choice (0 until then, 1 narrow, 2 wide) is not yet made.
template <class R, class... P, class... A>
R quicker(std::atomic<int>& choice, R (*narrow)(P...), R (*wide)(P...), A... args) {
  if (choice.load(std::memory_order_relaxed) == 0) {
    double best[2] = {1e30, 1e30};
    for (int r = 0; r < 3; ++r)
      for (int w = 0; w < 2; ++w) {
        const double t0 = seconds();
        if constexpr (std::is_void_v<R>) {
          (w == 0 ? narrow : wide)(args...);
        } else {
          volatile R kept = (w == 0 ? narrow : wide)(args...);
          (void)kept;
        }
        best[w] = std::min(best[w], seconds() - t0);
      }
    choice.store(best[1] < best[0] ? 2 : 1, std::memory_order_relaxed);
  }
  return (choice.load(std::memory_order_relaxed) == 1 ? narrow : wide)(args...);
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

#undef BENCH_LIMIT_PASS

// The string copy is one instruction in either build.
void copy_pass(const void* from, void* to, std::size_t n) { w256::copy_pass(from, to, n); }

}  // namespace bench_limit

// Benchmarks of the kernels the peak search and the Laue geometry call in
// their inner loops: the index sort, the 5x5 median of bright-spot removal
// and the 4-byte degree trigonometry.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;

std::vector<float> random_floats(std::size_t n, unsigned seed, float lo = 0.0f, float hi = 1.0f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

// Several inputs in turn: sorting one small input again and again lets the
// branch predictor learn its comparisons and flatters the figure.
void BM_sort_r_random(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int inputs = n <= 100000 ? 16 : 1;
  std::vector<std::vector<float>> v;
  for (int k = 0; k < inputs; ++k) v.push_back(random_floats(static_cast<std::size_t>(n), 1 + k));
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  int k = 0;
  for (auto _ : state) {
    sort_r(v[k], n, order);
    k = (k + 1) % inputs;
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_sort_r_random)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_sort_r_equal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> v(static_cast<std::size_t>(n), 3.5f);
  std::vector<int32_t> order(static_cast<std::size_t>(n));
  for (auto _ : state) {
    sort_r(v, n, order);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_sort_r_equal)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Every 5x5 window of a 4000 x 2000 image (rows by columns, one row
// contiguous), copied into a work array as the bright-spot removal does.
void BM_am_median_5x5_image(benchmark::State& state) {
  constexpr int rows = 4000, cols = 2000, half = 2;
  // Detector-like counts: a background with integer values, many ties.
  std::vector<float> img(static_cast<std::size_t>(rows) * cols);
  std::mt19937 gen(2);
  std::poisson_distribution<int> counts(40);
  for (auto& x : img) x = static_cast<float>(counts(gen));
  float work[25];
  for (auto _ : state) {
    double sum = 0.0;
    for (int r = half; r < rows - half; ++r)
      for (int c = half; c < cols - half; ++c) {
        int k = 0;
        for (int dr = -half; dr <= half; ++dr) {
          const float* row = &img[static_cast<std::size_t>(r + dr) * cols + (c - half)];
          for (int dc = 0; dc < 5; ++dc) work[k++] = row[dc];
        }
        float m;
        am_median(work, 25, m);
        sum += m;
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (rows - 2 * half) * (cols - 2 * half));
}
BENCHMARK(BM_am_median_5x5_image)->Unit(benchmark::kMillisecond);

void BM_trig_sp(benchmark::State& state, float (*f)(float), float lo, float hi) {
  const std::vector<float> v = random_floats(1 << 16, 3, lo, hi);
  for (auto _ : state) {
    float s = 0.0f;
    for (float x : v) s += f(x);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK_CAPTURE(BM_trig_sp, sind_sp, sind_sp, -360.0f, 360.0f);
BENCHMARK_CAPTURE(BM_trig_sp, cosd_sp, cosd_sp, -360.0f, 360.0f);
BENCHMARK_CAPTURE(BM_trig_sp, tand_sp, tand_sp, -89.0f, 89.0f);
BENCHMARK_CAPTURE(BM_trig_sp, acosd_sp, acosd_sp, -1.0f, 1.0f);
BENCHMARK_CAPTURE(BM_trig_sp, asind_sp, asind_sp, -1.0f, 1.0f);
BENCHMARK_CAPTURE(BM_trig_sp, atand_sp, atand_sp, -50.0f, 50.0f);

void BM_atan2d_sp(benchmark::State& state) {
  const std::vector<float> y = random_floats(1 << 16, 4, -1.0f, 1.0f), x = random_floats(1 << 16, 5, -1.0f, 1.0f);
  for (auto _ : state) {
    float s = 0.0f;
    for (std::size_t k = 0; k < x.size(); ++k) s += atan2d_sp(y[k], x[k]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}
BENCHMARK(BM_atan2d_sp);

}  // namespace

// Figures (RelWithDebInfo, -O2, 8-core AMD EPYC VM at 2.1 GHz, shared with
// other builds; one run):
//   BM_sort_r_random/10000        441 us    (22.7 M items/s)
//   BM_sort_r_random/1000000    67.1 ms     (14.9 M items/s)
//   BM_sort_r_equal/10000         130 us    (76.9 M items/s)
//   BM_sort_r_equal/1000000     20.5 ms     (48.9 M items/s)
//   BM_am_median_5x5_image       2.21 s     (3.6 M windows/s, 275 ns each)
//   BM_trig_sp/sind_sp  46 M/s, cosd_sp 48 M/s, tand_sp 57 M/s,
//   acosd_sp 87 M/s, asind_sp 86 M/s, atand_sp 98 M/s, atan2d_sp 34 M/s
// Before the contiguous copy and the four-wide scans, through the index
// array alone: sort_r random 10^6 in 143 ms, 10^4 in 730 us; the median of a
// window in 360-410 ns. Both versions make the same exchanges.

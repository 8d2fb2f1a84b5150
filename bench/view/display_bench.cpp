// bench/view/display_bench.cpp: the per-pixel work of showing a full-size
// 4000 x 2000 detector image: its display copy halved to 2000 x 1000 by the
// block mean, and the RGB texels of its 2048 x 1024 texture through the
// contrast curve and colour theme (with the colour table over the copy's
// counts, and without one when the counts span more than the image).
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_limit.hpp"
#include "view/display_kernels.hpp"
#include "vorx/text_math/vector_math.hpp"

namespace {

using namespace tessaryne;

constexpr int32_t rows = 2000, cols = 4000;

std::vector<int32_t> detector_image() {
  std::vector<int32_t> v(static_cast<std::size_t>(rows) * cols);
  uint32_t s = 12345;
  for (int32_t& p : v) {
    s = s * 1664525u + 1013904223u;
    p = static_cast<int32_t>(s >> 18);  // 0..16383, a busy background
  }
  return v;
}

void BM_block_mean_copy(benchmark::State& state) {
  std::vector<int32_t> img = detector_image();
  std::vector<int32_t> copy(static_cast<std::size_t>(rows / 2) * (cols / 2));
  bench_limit::loop_timer timer;
  for (auto _ : state) {
    block_mean_copy({img.data(), rows, cols}, {copy.data(), rows / 2, cols / 2}, 2);
    benchmark::DoNotOptimize(copy.data());
  }
  timer.stop();
  // Limit: memcpy of the image (it reads every pixel once, as the copy does).
  std::vector<int32_t> to(img.size());
  bench_limit::report(state, timer, bench_limit::best_seconds([&] {
    std::memcpy(to.data(), img.data(), img.size() * sizeof(int32_t));
    benchmark::DoNotOptimize(to.data());
  }));
  state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_block_mean_copy)->Unit(benchmark::kMillisecond);

// The display copy of the busy image with its counts times `scale`, its
// limits and a bent contrast curve of 21 points.
struct texel_input {
  std::vector<int32_t> copy;
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  std::vector<float> xb, yb;
  cimage_i32 view() const { return {copy.data(), rows / 2, cols / 2}; }
  explicit texel_input(int32_t scale) : copy(static_cast<std::size_t>(rows / 2) * (cols / 2)) {
    std::vector<int32_t> img = detector_image();
    block_mean_copy({img.data(), rows, cols}, {copy.data(), rows / 2, cols / 2}, 2);
    for (int32_t& v : copy) v *= scale;
    intensity_limits(view(), 1, rows / 2, 1, cols / 2, lo, hi);
    for (int i = 0; i <= 20; ++i) {
      const float t = static_cast<float>(i) / 20.0f;
      xb.push_back(0.05f + 0.9f * t);
      yb.push_back(t * (2.0f - t));
    }
  }
};

void texels(benchmark::State& state, int32_t scale) {
  const texel_input in(scale);
  std::vector<uint8_t> out(2048u * 1024u * 3u);
  bench_limit::loop_timer timer;
  for (auto _ : state) {
    texture_texels(in.view(), in.lo, in.hi, in.xb, in.yb, 4, 2048, out);
    benchmark::DoNotOptimize(out.data());
  }
  timer.stop();
  // Limit: the texels of the same copy through the colour table, a lookup
  // per pixel.
  const texel_input narrow(1);
  bench_limit::report(state, timer, bench_limit::best_seconds([&] {
    texture_texels(narrow.view(), narrow.lo, narrow.hi, narrow.xb, narrow.yb, 4, 2048, out);
    benchmark::DoNotOptimize(out.data());
  }));
  state.SetItemsProcessed(state.iterations() * (rows / 2) * (cols / 2));
}

void BM_texture_texels_table(benchmark::State& state) { texels(state, 1); }
void BM_texture_texels_direct(benchmark::State& state) { texels(state, 1000); }
BENCHMARK(BM_texture_texels_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_texture_texels_direct)->Unit(benchmark::kMillisecond);

// Limit of the limits: one vectorised pass over the same pixels that only
// ORs them together, the least a pass that reads them all can cost.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
int32_t or_pass(const int32_t* p, std::size_t n) {
  using vorx::simd::vi8;
  vi8 acc[4] = {};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) {
      vi8 v;
      std::memcpy(&v, p + i + 8 * k, sizeof v);
      acc[k] |= v;
    }
  int32_t out = 0;
  for (; i < n; ++i) out |= p[i];
  for (const vi8& a : acc)
    for (int q = 0; q < 8; ++q) out |= a[q];
  return out;
}

void BM_intensity_limits(benchmark::State& state) {
  std::vector<int32_t> img = detector_image();
  bench_limit::loop_timer timer;
  for (auto _ : state) {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    intensity_limits({img.data(), rows, cols}, 1, rows, 1, cols, lo, hi);
    benchmark::DoNotOptimize(lo + hi);
  }
  timer.stop();
  bench_limit::report(state, timer,
                      bench_limit::best_seconds([&] { benchmark::DoNotOptimize(or_pass(img.data(), img.size())); }));
  state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_intensity_limits)->Unit(benchmark::kMillisecond);

}  // namespace

// Figures (RelWithDebInfo, one thread, AMD EPYC VM of 8 cores with AVX-512,
// shared with other builds at a load of 10 to 25); x_limit is the time over
// the limit timed in the same run (memcpy of the image for the block mean,
// the colour-table pass for the texels, a vector OR over the pixels for the
// limits); "before" is the scalar code in the same conditions.
//                               now         before     limit     x_limit
//   BM_block_mean_copy          5.1 ms      5.5 ms     1.8 ms    3.6
//   BM_texture_texels_table     4.9 ms      8.2 ms     4.4 ms    1.2 (its own limit)
//   BM_texture_texels_direct   12-16 ms     80 ms      4.2-7 ms  2.4-3.0
// At a load of 1, with the curve's segment found by counting the points
// below each level: BM_texture_texels_direct 8.3 ms against 10.2 ms by
// blending every segment, the table pass 2.9-3.3 ms, x_limit 2.5-2.7.
//   BM_intensity_limits         1.2 ms      9.1 ms     1.0 ms    1.2

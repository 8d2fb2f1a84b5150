// bench/view/display_bench.cpp: the per-pixel work of showing a full-size
// 4000 x 2000 detector image: its display copy halved to 2000 x 1000 by the
// block mean, and the RGB texels of its 2048 x 1024 texture through the
// contrast curve and colour theme (with the colour table over the copy's
// counts, and without one when the counts span more than the image).
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "view/display_kernels.hpp"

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
  for (auto _ : state) {
    block_mean_copy({img.data(), rows, cols}, {copy.data(), rows / 2, cols / 2}, 2);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_block_mean_copy)->Unit(benchmark::kMillisecond);

void texels(benchmark::State& state, int32_t scale) {
  std::vector<int32_t> img = detector_image();
  std::vector<int32_t> copy(static_cast<std::size_t>(rows / 2) * (cols / 2));
  block_mean_copy({img.data(), rows, cols}, {copy.data(), rows / 2, cols / 2}, 2);
  for (int32_t& v : copy) v *= scale;
  const cimage_i32 view{copy.data(), rows / 2, cols / 2};
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  intensity_limits(view, 1, rows / 2, 1, cols / 2, lo, hi);
  std::vector<float> xb, yb;
  for (int i = 0; i <= 20; ++i) {  // a bent contrast curve of 21 points
    const float t = static_cast<float>(i) / 20.0f;
    xb.push_back(0.05f + 0.9f * t);
    yb.push_back(t * (2.0f - t));
  }
  std::vector<uint8_t> out(2048u * 1024u * 3u);
  for (auto _ : state) {
    texture_texels(view, lo, hi, xb, yb, 4, 2048, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * (rows / 2) * (cols / 2));
}

void BM_texture_texels_table(benchmark::State& state) { texels(state, 1); }
void BM_texture_texels_direct(benchmark::State& state) { texels(state, 1000); }
BENCHMARK(BM_texture_texels_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_texture_texels_direct)->Unit(benchmark::kMillisecond);

void BM_intensity_limits(benchmark::State& state) {
  std::vector<int32_t> img = detector_image();
  for (auto _ : state) {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    intensity_limits({img.data(), rows, cols}, 1, rows, 1, cols, lo, hi);
    benchmark::DoNotOptimize(lo + hi);
  }
  state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_intensity_limits)->Unit(benchmark::kMillisecond);

}  // namespace

// Figures (RelWithDebInfo, 8-core x86-64 shared with other builds, Google
// Benchmark built as DEBUG):
//   BM_block_mean_copy         7.0 ms  (1.4 G pixels/s of the full image)
//   BM_texture_texels_table    6.6-8.7 ms (2000 x 1000 copy)
//   BM_texture_texels_direct  72-91 ms  (counts wider than the image: no table)
//   BM_intensity_limits        8.8 ms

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
  // Limit: a vectorised pass that reads every pixel once and writes every
  // sample of the copy once, the bytes the copy must move.
  std::vector<int32_t> to(copy.size());
  bench_limit::report(state, timer, bench_limit::best_seconds([&] {
    bench_limit::read_four_write_one(img.data(), to.data(), to.size());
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
  // Limit: a lookup-table stream over the same counts into as many texels,
  // in memory order (no transposition), from a colour table built
  // beforehand: the least any mapping of counts to colours reads, looks
  // up and writes.
  const std::vector<uint8_t> colours = bench_limit::grey_table();
  bench_limit::report(state, timer, bench_limit::best_seconds([&] {
    bench_limit::lookup_stream(in.copy.data(), in.copy.size(), in.lo, in.hi, colours.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }));
  state.SetItemsProcessed(state.iterations() * (rows / 2) * (cols / 2));
}

void BM_texture_texels_table(benchmark::State& state) { texels(state, 1); }
void BM_texture_texels_direct(benchmark::State& state) { texels(state, 1000); }
BENCHMARK(BM_texture_texels_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_texture_texels_direct)->Unit(benchmark::kMillisecond);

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
                      bench_limit::best_seconds([&] { benchmark::DoNotOptimize(bench_limit::read_pass(img.data(), img.size())); }));
  state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(BM_intensity_limits)->Unit(benchmark::kMillisecond);

}  // namespace

// Figures (RelWithDebInfo, one thread, AMD EPYC VM of 8 cores with AVX2,
// shared with other builds at a load of 20); x_limit is the time over the
// limit timed in the same run: for the block mean a vectorised pass that
// reads the 32 MB of the image once and writes the 8 MB of the copy once;
// for the texels a lookup-table stream over the copy's counts into as many
// texels in memory order; for the limits a vector OR over the pixels.
//                               now          limit        x_limit
//   BM_block_mean_copy          5.3-5.9 ms   3.0-3.5 ms   1.66-1.78 (against memcpy of the image 1.0-1.3)
//   BM_texture_texels_table     15-19 ms     2.7-3.9 ms   4.6-5.5   (against its own table path 1.0-1.2)
//   BM_texture_texels_direct    12.5-18 ms   2.8-4.0 ms   4.5-4.9
//   BM_intensity_limits         3.5-3.8 ms   3.2-3.4 ms   1.02-1.18
// On a quieter day with AVX-512 (limits of then: memcpy, the table path):
// block mean 5.1 ms (5.5 ms scalar), texels by table 4.9 ms (8.2 ms
// before), direct 12-16 ms (80 ms before; 8.3 ms at a load of 1 with the
// curve's segment found by counting the points below each level), limits
// 1.2 ms (9.1 ms scalar).

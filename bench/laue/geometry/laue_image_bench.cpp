// The calculated Laue image on the full 4000 x 2000 cylinder: spots at
// random places with the elliptical profile of a small sphere, some 12
// million box pixels in all, one exponential each. The limit timed in the
// same run is the vectorised single-precision exponential over as many
// values, in cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_limit.hpp"
#include "laue/geometry/laue_image.hpp"
#include "vorx/text_math/vector_math.hpp"

namespace {

using namespace tessaryne;

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void exp_pass(const float* in, float* out, std::size_t m) {
  for (std::size_t i = 0; i < m; i += vorx::simd::lanes)
    vorx::simd::store(out + i, vorx::simd::exp8(vorx::simd::load(in + i)));
}

void BM_calc_laue_image(benchmark::State& state) {
  laue_diffractometer_type d;
  init_laue_instrm(d);
  laue_sample_type s;
  s.size = {1.0f, 1.0f, 1.0f};
  s.divergence = {0.2f, 0.3f};
  laue_ref_list_type list;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> ux(d.x_min, d.x_max), uz(d.z_min, d.z_max), ui(1.0f, 1000.0f);
  const int32_t n_spots = static_cast<int32_t>(state.range(0));
  for (int32_t k = 0; k < n_spots; ++k) {
    laue_ref_type r;
    r.x = ux(gen);
    r.z = uz(gen);
    r.int_calc = ui(gen);
    list.reflections.push_back(r);
  }
  list.count = n_spots;

  // Box pixels, as the image routine bounds each spot.
  std::array<float, 3> el;
  calc_ellipse_params(d, s, 0.0f, list.reflections[0], el);
  const float h = 4.0f * std::max(el[0], el[1]);
  const float dx = (d.x_max - d.x_min) / static_cast<float>(d.np_h - 1), dz = (d.z_max - d.z_min) / static_cast<float>(d.np_v - 1);
  double box_pixels = 0;
  for (const laue_ref_type& r : list.reflections) {
    const long c0 = std::max(std::lround((r.x - d.x_min - h) / dx), 0L) + 1, c1 = std::min(std::lround((r.x - d.x_min + h) / dx) + 1, long{d.np_h});
    const long r0 = std::max(std::lround((r.z - d.z_min - h) / dz), 0L) + 1, r1 = std::min(std::lround((r.z - d.z_min + h) / dz) + 1, long{d.np_v});
    box_pixels += static_cast<double>(std::max(c1 - c0 + 1, 0L) * std::max(r1 - r0 + 1, 0L));
  }

  laue_image_array<float> image;
  calc_laue_image(d, list, 0.0f, s, image);  // the image's pages, once
  bench_limit::loop_timer timer;
  for (auto _ : state) {
    calc_laue_image(d, list, 0.0f, s, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  timer.stop();
  std::vector<float> in(1 << 14), out(1 << 14);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = -0.004f * static_cast<float>(i % 9000);
  bench_limit::report(state, timer, bench_limit::best_seconds([&] {
    for (double done = 0; done < box_pixels; done += static_cast<double>(in.size())) exp_pass(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }));
  state.counters["box_pixels"] = box_pixels;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(box_pixels));
}
BENCHMARK(BM_calc_laue_image)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace

// Last figures (RelWithDebInfo, one thread, AMD EPYC VM of 8 cores with
// AVX-512, shared with other builds at a load of 10 to 25), 12,000 spots,
// 16.9M box pixels on 4000 x 2000:
//   now     22.5-26 ms CPU limit 21.4-25 ms                     x_limit 1.22-1.33
//   before  63-68 ms CPU   limit 24.9 ms (vector exponential)   x_limit 3.1
//   first   163 ms CPU     (scalar expf, a division a pixel)    x_limit 8.7
// The sample is a sphere, whose ellipse lies along the axes: its
// exponentials are taken once a row and once a column of a box, and each
// pixel's value is their product corrected to the pixel's own argument. A
// turned ellipse (any other sample shape) keeps one exponential a pixel,
// about 3 x the limit.
// Of what is left, a third is the read-modify-write of the image under the
// boxes (random places, a column of a box a page from the next), the flat
// level and the final scaling two passes over 32 MB.

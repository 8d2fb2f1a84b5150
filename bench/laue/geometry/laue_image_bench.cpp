// The calculated Laue image on the full 4000 x 2000 cylinder: spots at
// random places with the elliptical profile of a small sphere, some 17
// million box pixels in all. The kernel takes the exponentials of a box
// once a row and once a column; the limit timed in the same run is the
// least arithmetic that result needs, each vectorised and in cache: the
// exponentials of as many box rows and columns, a multiply-add for every
// box pixel (a row's factor times a column's, into the image), and one
// write of the whole image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_limit.hpp"
#include "laue/geometry/laue_image.hpp"

namespace {

using namespace tessaryne;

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
  calc_ellipse_params(d, s, goniometer_setting{}, list.reflections[0], el);
  const float h = 4.0f * std::max(el[0], el[1]);
  const float dx = (d.x_max - d.x_min) / static_cast<float>(d.np_h - 1), dz = (d.z_max - d.z_min) / static_cast<float>(d.np_v - 1);
  double box_pixels = 0, box_lines = 0;
  for (const laue_ref_type& r : list.reflections) {
    const long c0 = std::max(std::lround((r.x - d.x_min - h) / dx), 0L) + 1, c1 = std::min(std::lround((r.x - d.x_min + h) / dx) + 1, long{d.np_h});
    const long r0 = std::max(std::lround((r.z - d.z_min - h) / dz), 0L) + 1, r1 = std::min(std::lround((r.z - d.z_min + h) / dz) + 1, long{d.np_v});
    box_pixels += static_cast<double>(std::max(c1 - c0 + 1, 0L) * std::max(r1 - r0 + 1, 0L));
    box_lines += static_cast<double>(std::max(c1 - c0 + 1, 0L) + std::max(r1 - r0 + 1, 0L));
  }

  laue_image_array<float> image;
  calc_laue_image(d, list, goniometer_setting{}, s, image);  // the image's pages, once
  bench_limit::loop_timer timer;
  for (auto _ : state) {
    calc_laue_image(d, list, goniometer_setting{}, s, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  timer.stop();
  std::vector<float> in(1 << 14), out(1 << 14), whole(image.pixels.size());
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = -0.004f * static_cast<float>(i % 9000);
  const double exps = bench_limit::best_seconds([&] {
    for (double done = 0; done < box_lines; done += static_cast<double>(in.size())) bench_limit::exp_pass(in.data(), out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  });
  const double products = bench_limit::best_seconds([&] {
    for (double done = 0; done < box_pixels; done += static_cast<double>(in.size()))
      bench_limit::multiply_add_pass(in.data(), 0.5f, out.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  });
  const double write = bench_limit::best_seconds([&] {
    bench_limit::fill_pass(whole.data(), whole.size(), 1.0f);
    benchmark::DoNotOptimize(whole.data());
  });
  bench_limit::report(state, timer, exps + products + write);
  state.counters["exp_ms"] = 1e3 * exps;
  state.counters["multiply_add_ms"] = 1e3 * products;
  state.counters["write_ms"] = 1e3 * write;
  state.counters["box_lines"] = box_lines;
  state.counters["box_pixels"] = box_pixels;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(box_pixels));
}
BENCHMARK(BM_calc_laue_image)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace

// Figures (RelWithDebInfo, one thread, AMD EPYC VM of 8 cores with AVX2,
// shared with other builds at a load of 13 to 21), 12,000 spots, 16.9M box
// pixels in 0.90M box rows and columns on 4000 x 2000:
//   kernel 61-62 ms CPU; limit 20-29 ms (exponentials 9-10 ms, multiply-adds
//   7-13 ms, the image written 4-6 ms); x_limit 2.1-3.1.
// The limit before, one vector exponential a box pixel, took 175 ms in the
// same hour: the kernel "beat" it (x_limit 0.29), as it takes the
// exponentials once a row and once a column of a box.
// Earlier (a quieter machine with AVX-512): the kernel 22.5-26 ms, 63-68 ms
// with one vector exponential a pixel, 163 ms with scalar expf. The sample
// is a sphere, whose ellipse lies along the axes: each pixel's value is the
// product of its row's and its column's factors corrected to the pixel's
// own argument. A turned ellipse (any other sample shape) keeps one
// exponential a pixel. Of what is left, a third is the read-modify-write of
// the image under the boxes (random places, a column of a box a page from
// the next), the flat level and the final scaling two passes over 32 MB.

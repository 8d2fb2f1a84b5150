// The spot calculation over a full reflection list, as the simulation runs
// it at every slider move: 500,000 reflections of a large general cell down
// to the instrument's resolution (1 A), in a random orientation, on the
// default cylinder, on a tilted and displaced cylinder and on a flat plate;
// in index order, as the lists are generated, and shuffled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "vorx/text_math/constants.hpp"

namespace {

using namespace tessaryne;

constexpr int32_t n_reflections = 500000;

// Busing-Levy B of a general cell in double.
vorx::mat3d b_matrix(double a, double b, double c, double al, double be, double ga) {
  const double d = vorx::pi / 180.0;
  const double ca = std::cos(al * d), cb = std::cos(be * d), cg = std::cos(ga * d);
  const double sa = std::sin(al * d), sb = std::sin(be * d), sg = std::sin(ga * d);
  const double v = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  const double as = b * c * sa / v, bs = a * c * sb / v, cs = a * b * sg / v;
  const double cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
  return vorx::mat3d::from_rows({{as, bs * cgs, cs * cbs}}, {{0, bs * std::sqrt(1 - cgs * cgs), -cs * std::sqrt(1 - cbs * cbs) * ca}},
                                {{0, 0, 1 / c}});
}

vorx::mat3f random_ub() {
  std::mt19937 gen(5);
  std::normal_distribution<double> g;
  // A random rotation from a normalised quaternion.
  double q[4] = {g(gen), g(gen), g(gen), g(gen)};
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& c : q) c /= n;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const vorx::mat3d u = vorx::mat3d::from_rows({{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)}},
                                               {{2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)}},
                                               {{2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}});
  return (u * b_matrix(45.1, 52.3, 55.7, 88.0, 97.0, 93.0)).as<float>();
}

// The reflections with d >= 1 A of the cell, in index order, cut to the count.
laue_ref_list_type reflections(const vorx::mat3f& ub) {
  laue_ref_list_type list;
  allocate_laue_ref_list(list, n_reflections);
  int32_t k = 0;
  for (int h = -60; h <= 60 && k < n_reflections; ++h)
    for (int kk = -60; kk <= 60 && k < n_reflections; ++kk)
      for (int l = -60; l <= 60 && k < n_reflections; ++l) {
        const vorx::vec3f hkl{{float(h), float(kk), float(l)}};
        const vorx::vec3f q = ub * hkl;
        const float q2 = vorx::dot(q, q);
        if (q2 == 0.0f || q2 > 1.0f) continue;
        list.reflection(++k).indices = hkl;
      }
  list.count = k;
  return list;
}

laue_diffractometer_type instrument(int kind) {
  laue_diffractometer_type d;
  init_laue_instrm(d);
  if (kind == 1) {
    d.tilt_x = 1.0f;
    d.tilt_y = -0.5f;
    d.tilt_z = 0.7f;
    d.rod = vorx::vec3f{{0.5f, -0.3f, 0.2f}};
    d.tilted = d.displaced = true;
  } else if (kind == 2) {
    d.det_type = "Rec";
    d.dist = 100.0f;
    d.dim_h = d.dim_v = 300.0f;
  }
  calc_rd_rod(d);
  calc_angular_laue_limits(d);
  return d;
}

void BM_laue_spots(benchmark::State& state) {
  const auto d = instrument(static_cast<int>(state.range(0)));
  const vorx::mat3f ub = random_ub();
  laue_ref_list_type list = reflections(ub);
  if (state.range(1) != 0) {
    std::mt19937 gen(11);
    std::shuffle(list.reflections.begin(), list.reflections.begin() + list.count, gen);
  }
  for (auto _ : state) {
    calc_laue_spots(d, list, ub);
    benchmark::ClobberMemory();
  }
  int32_t on = 0;
  for (int32_t i = 1; i <= list.count; ++i) on += list.reflection(i).status == 0;
  state.counters["reflections"] = list.count;
  state.counters["on_detector"] = on;
  state.SetItemsProcessed(state.iterations() * list.count);
}
BENCHMARK(BM_laue_spots)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"cyl_tiltcyl_plate", "shuffled"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Figures (AMD EPYC VM with AVX2, RelWithDebInfo, one thread, load 13 to
// 21), 500,000 reflections, in index order / shuffled:
//   default cylinder            15.5-16.2 ms / 22-23.5 ms  (111k on the detector)
//   tilted, displaced cylinder  21.5-22.5 ms / 25-30 ms    (110k)
//   flat plate 300 x 300 mm     15.5-18 ms   / 23.3-23.5 ms (54k)
// (On a quieter day: 7.4, 10.6 and 7.3 ms in index order.) Writing UB h out
// by components (no stack round trip) took the cylinder from 18 to 12 ms;
// taking the ray from lambda (ki + q) instead of sines and cosines of gamma
// and nu, and tan(nu) from it, from 12 to 7.4 ms. What is left is about half
// the float asin and atan2 of the accepted spots.
// The shuffled list costs its branches: in the simulation of valgrind's
// branch predictor a reflection mispredicts 0.21 times in index order and
// 1.76 times shuffled (103k against 882k for the list, with the same 8.7M
// branches). 45 % of the difference is in the tests of the side, the
// resolution and the wavelength band, whose outcomes follow the indices from
// one reflection to the next; 55 % lies inside the C library's asinf, atan2f
// and atanf, whose paths depend on their arguments' ranges. The lists of the
// program come from the generation in index order. Taking the three tests
// without branches (masks, one branch on the outcome) cut the shuffled
// list's mispredictions to 761k but raised the ordered list's to 146k, so
// the tests stay as they are.

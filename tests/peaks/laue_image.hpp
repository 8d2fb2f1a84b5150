// tests/peaks/laue_image.hpp: a Laue image like a real exposure, for the peak
// tests and benchmarks: the spots of a small orthorhombic crystal in a
// general orientation where the instrument's own spot geometry puts them on
// the default cylinder (4000 x 2000 pixels), harmonics on one spot summed,
// each with a count drawn from an exponential law (acentric intensities)
// times a smooth white-beam spectrum, so that a few hundred stand out of the
// background over three decades of intensity; Gaussian profiles of sigma
// about 2 px on a Poisson background of 50.
#ifndef TESSARYNE_TESTS_PEAKS_LAUE_IMAGE_HPP
#define TESSARYNE_TESTS_PEAKS_LAUE_IMAGE_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "tests/peaks/synthetic_image.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace peaks_test {

struct laue_image_spec {
  int32_t rows = 2000, cols = 4000;
  float a = 5.5f, b = 7.7f, c = 5.4f;  // angstrom, right angles
  float d_min = 0.7f;                  // angstrom
  vorx::vec3f angles{{70.0f, 300.0f, 150.0f}};  // orientation, degrees
  double mean_counts = 4000.0;  // mean integrated counts of a spot at the top of the spectrum
  double sigma = 2.0;           // pixels
  double background = 50.0;
  uint32_t seed = 2024;
};

// The spots of the crystal on the detector, pixels from 1 (z row, x column),
// amplitude the counts at the centre; only spots whose centre lies at least
// 3 sigma inside the image.
inline std::vector<spot> laue_spots(const laue_image_spec& s) {
  using namespace tessaryne;
  laue_diffractometer_type d;
  init_laue_instrm(d);
  d.np_h = s.cols;
  d.np_v = s.rows;
  d.xo = static_cast<float>(s.cols) / 2.0f;
  d.zo = static_cast<float>(s.rows) / 2.0f;
  d.lambda_min = 0.8f;
  d.lambda_max = 3.5f;
  d.d_min = s.d_min;
  calc_rd_rod(d);
  calc_angular_laue_limits(d);
  vorx::cell_type cell;
  vorx::set_crystal_cell(vorx::vec3f{{s.a, s.b, s.c}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, cell);
  vorx::mat3f u;
  vorx::set_rotation_matrix(s.angles, u);
  const vorx::mat3f ub = u * cell.BL_M;
  const int32_t hmax = static_cast<int32_t>(s.a / s.d_min) + 1, kmax = static_cast<int32_t>(s.b / s.d_min) + 1,
                lmax = static_cast<int32_t>(s.c / s.d_min) + 1;
  laue_ref_list_type list;
  for (int32_t h = -hmax; h <= hmax; ++h)
    for (int32_t k = -kmax; k <= kmax; ++k)
      for (int32_t l = -lmax; l <= lmax; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        laue_ref_type r;
        r.indices = vorx::vec3f{{float(h), float(k), float(l)}};
        list.reflections.push_back(r);
      }
  list.count = static_cast<int32_t>(list.reflections.size());
  calc_laue_spots(d, list, ub);
  std::mt19937 gen(s.seed);
  std::exponential_distribution<double> wilson(1.0);
  // Harmonics fall on one pixel: their counts add.
  std::map<std::pair<int64_t, int64_t>, std::pair<spot, double>> merged;
  for (const laue_ref_type& r : list.reflections) {
    if (r.status != laue_status_on_detector) continue;
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(d, r.x, r.z, px, pz);
    const double margin = 3.0 * s.sigma;
    if (pz < 1.0 + margin || px < 1.0 + margin || pz > s.rows - margin || px > s.cols - margin) continue;
    const double spectrum = std::exp(-std::pow((r.lambda - 1.6) / 0.9, 2.0));
    const double counts = s.mean_counts * wilson(gen) * spectrum;
    auto& m = merged[{std::llround(pz * 2.0), std::llround(px * 2.0)}];
    m.first = {pz, px, 0.0, s.sigma};
    m.second += counts;
  }
  std::vector<spot> out;
  for (auto& [at, m] : merged) {
    m.first.amplitude = m.second / (2.0 * M_PI * s.sigma * s.sigma);
    out.push_back(m.first);
  }
  return out;
}

// The image of those spots.
inline owned_image laue_image(const laue_image_spec& s, const std::vector<spot>& spots) {
  return poisson_image(s.rows, s.cols, s.background, spots, s.seed);
}

// The spots that stand out: integrated counts above `least`.
inline std::vector<spot> strong_spots(const std::vector<spot>& spots, double least) {
  std::vector<spot> out;
  for (const spot& p : spots)
    if (2.0 * M_PI * p.sigma * p.sigma * p.amplitude >= least) out.push_back(p);
  return out;
}

}  // namespace peaks_test

#endif

// Fixtures of the orientation tests: crystals, detectors, and observed
// patterns made by the project's own simulation (brightest spots, harmonics
// on one spot merged, positions jittered, spurious spots mixed in).
#ifndef TESTS_LAUE_ORIENTATION_ORIENTATION_FIXTURES_HPP
#define TESTS_LAUE_ORIENTATION_ORIENTATION_FIXTURES_HPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "laue/simulation/spot_intensity.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/progress_reporter.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"

namespace orient_test {

struct crystal_case {
  const char* group;
  float a, b, c, alpha, beta, gamma;
};

// A small generator of its own, so that the patterns are the same with
// every standard library.
struct lcg {
  uint64_t state;
  explicit lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  float uniform(float lo, float hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    return lo + static_cast<float>(u) * (hi - lo);
  }
};

// The crystal into the job, with the simulation switched to its
// plain form (no satellites, twins or distortion).
inline void load_crystal(tessaryne::job_state& js, const crystal_case& c) {
  using namespace tessaryne;
  js.kvec_given = false;
  js.nkvec = 0;
  js.twin_given = false;
  js.cheb_ref = false;
  js.apply_offsets = false;
  js.struc_fact_new = true;
  js.atoms_given = false;
  vorx::set_crystal_cell(vorx::vec3f{{c.a, c.b, c.c}}, vorx::vec3f{{c.alpha, c.beta, c.gamma}}, js.cell);
  vorx::set_spacegroup(c.group, js.spg);
  js.cell_loaded = true;
  js.instrm_loaded = true;
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
}

// "cylinder" (the default instrument), "tilted cylinder", "flat forward"
// (a plate across the beam behind the sample), "flat back" (a plate before
// the sample, catching back-scattered beams).
inline void make_detector(std::string_view kind, tessaryne::laue_diffractometer_type& d) {
  using namespace tessaryne;
  init_laue_instrm(d);
  d.lambda_min = 0.8f;
  d.lambda_max = 3.5f;
  d.d_min = 0.9f;
  if (kind == "tilted cylinder") {
    d.tilt_x = 1.5f;
    d.tilt_y = -2.0f;
    d.tilt_z = 1.0f;
    d.rod = vorx::vec3f{{0.8f, -0.5f, 1.2f}};
    d.tilted = d.displaced = true;
    calc_rd_rod(d);
  } else if (kind == "flat forward" || kind == "flat back") {
    d.det_type = "Rec";
    d.dist = 120.0f;
    d.dim_h = d.dim_v = 250.0f;
    d.np_h = d.np_v = 2500;
    d.xo = d.zo = 1250.0f;
    d.gamma_c = kind == "flat back" ? 180.0f : 0.0f;
    d.displaced = true;
    calc_rd_rod(d);
    calc_angular_laue_limits(d);
  }
}

// The spots of UB on the job's instrument: harmonics on one spot merged
// (their intensities summed), the n brightest, each jittered by up to
// +-jitter mm in x and z, and n_spurious spots at random places on the
// detector mixed in (one among the first five). Every spot as the
// orientation dialog makes it: x, z, intensity and its angles.
inline void observed_pattern(tessaryne::job_state& js, const vorx::mat3f& ub, int32_t n, float jitter,
                             int32_t n_spurious, uint64_t seed, tessaryne::laue_ref_list_type& spots) {
  using namespace tessaryne;
  reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = ub, .all_reflections = false, .instrument = nullptr});
  std::map<std::pair<int64_t, int64_t>, std::pair<float, std::pair<float, float>>> merged;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    const std::pair<int64_t, int64_t> key{std::llround(r.x * 100.0f), std::llround(r.z * 100.0f)};
    auto& e = merged[key];
    e.first += r.int_calc;
    e.second = {r.x, r.z};
  }
  std::vector<std::pair<float, std::pair<float, float>>> bright;
  for (const auto& [key, v] : merged) bright.push_back(v);
  std::stable_sort(bright.begin(), bright.end(), [](const auto& p, const auto& q) { return p.first > q.first; });
  if (static_cast<int32_t>(bright.size()) > n) bright.resize(static_cast<std::size_t>(n));

  lcg rng(seed);
  std::vector<std::pair<float, std::pair<float, float>>> list;
  for (const auto& b : bright)
    list.push_back(
        {b.first, {b.second.first + rng.uniform(-jitter, jitter), b.second.second + rng.uniform(-jitter, jitter)}});
  const laue_diffractometer_type& d = js.lauediff;
  for (int32_t k = 0; k < n_spurious; ++k) {
    const float x = rng.uniform(0.9f * d.x_min, 0.9f * d.x_max) - d.shift_x;
    const float z = rng.uniform(0.9f * d.z_min, 0.9f * d.z_max) - d.shift_z;
    const std::size_t at = std::min(list.size(), static_cast<std::size_t>(k == 0 ? 2 : 2 + 7 * k));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), {1.0f, {x, z}});
  }
  allocate_laue_ref_list(spots, static_cast<int32_t>(list.size()));
  for (std::size_t k = 0; k < list.size(); ++k) {
    laue_ref_type& s = spots.reflections[k];
    s.x = list[k].second.first;
    s.z = list[k].second.second;
    s.int_obs = list[k].first;
    calc_spherical_angles_from_xz(d, s, true);
  }
}

// A progress window that answers Stop from its (after + 1)-th look on and
// keeps the sub-texts it was shown.
struct stopping_reporter final : tessaryne::progress_reporter {
  explicit stopping_reporter(int32_t after) : after_(after) {}
  void progresschangesub(std::string_view text) override { texts.emplace_back(text); }
  void progressupdate(int32_t) override {}
  bool progressteststate() override { return ++looks > after_; }
  void progresssetstopstate(bool) override {}

  int32_t looks = 0;
  std::vector<std::string> texts;

 private:
  int32_t after_;
};

}  // namespace orient_test

#endif

// The visible reflections of an orientation, checked against the Laue
// condition itself and against the full list of excited reflections.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "simulation_fixtures.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace {

using namespace tessaryne;

constexpr float edge = 5.0f;

float sind(float deg) { return static_cast<float>(std::sin(deg * 3.14159265358979323846 / 180.0)); }

// lambda = 2 d sin(theta), d = a / |h| in the cubic cell, the wavelength in
// the band and d not below the resolution.
void expect_laue_condition(const laue_ref_type& r, const char* what) {
  const float h2 = r.indices[0] * r.indices[0] + r.indices[1] * r.indices[1] + r.indices[2] * r.indices[2];
  EXPECT_NEAR(r.d_spacing, edge / std::sqrt(h2), 2e-4f) << what;
  EXPECT_NEAR(r.lambda, 2.0f * r.d_spacing * sind(0.5f * r.two_theta), 2e-4f) << what;
  EXPECT_GE(r.lambda, js.lauediff.lambda_min) << what;
  EXPECT_LE(r.lambda, js.lauediff.lambda_max) << what;
  EXPECT_GE(r.d_spacing, js.lauediff.d_min) << what;
}

TEST(VisibleReflections, EverySpotObeysBraggsLaw) {
  sim_test::simulate_setup(edge, "P m -3 m", 0.8f, 3.2f, 0.7f);
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  ASSERT_GT(js.ref_lst.count, 20);
  ASSERT_EQ(js.icorr.nref, js.ref_lst.count);
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.domain, 1);
    expect_laue_condition(r, "visible");
    // The scattering vector is UB h, of length 1/d.
    EXPECT_NEAR(std::sqrt(vorx::dot(r.scattering_vector, r.scattering_vector)) * r.d_spacing, 1.0f, 1e-4f);
    // Entry k of the corrections belongs to entry k of the list.
    const std::size_t i = static_cast<std::size_t>(k - 1);
    EXPECT_FLOAT_EQ(js.icorr.lambda3[i], r.lambda * r.lambda * r.lambda);
    EXPECT_NEAR(js.icorr.lorentz[i] * 2.0f * sind(0.5f * r.two_theta) * sind(0.5f * r.two_theta), 1.0f, 1e-4f);
    EXPECT_NEAR(r.int_calc, js.icorr.lorentz[i] * js.icorr.efficiency[i] * js.icorr.lambda3[i] * js.icorr.flux[i],
                1e-5f * r.int_calc);
  }
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{10.0f, 20.0f, 30.0f}}, u);
  EXPECT_EQ(js.mrub.m(0, 1), (u * js.bl)(0, 1));
}

TEST(VisibleReflections, FullListHoldsTheVisibleOnesAndTheRest) {
  sim_test::simulate_setup(edge, "P m -3 m", 0.8f, 3.2f, 0.7f);
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  std::map<std::array<int, 3>, laue_ref_type> visible;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const auto& r = js.ref_lst.reflection(k);
    visible[{int(r.indices[0]), int(r.indices[1]), int(r.indices[2])}] = r;
  }
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = js.mrub, .all_reflections = true, .instrument = nullptr});
  int32_t on_detector = 0, elsewhere = 0;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    ASSERT_GE(r.status, 0);
    EXPECT_LE(r.status, 3);
    if (r.status != 0) {
      ++elsewhere;
      continue;
    }
    ++on_detector;
    const auto it = visible.find({int(r.indices[0]), int(r.indices[1]), int(r.indices[2])});
    ASSERT_NE(it, visible.end());
    EXPECT_EQ(it->second.x, r.x);
    EXPECT_EQ(it->second.z, r.z);
  }
  EXPECT_EQ(on_detector, static_cast<int32_t>(visible.size()));
  EXPECT_GT(elsewhere, 0);
}

TEST(VisibleReflections, GivenUbEqualsItsAngles) {
  sim_test::simulate_setup();
  recalc_reflection_list(js, 33.0f, -12.0f, 71.0f);
  const int32_t n = js.ref_lst.count;
  const float x = js.ref_lst.reflection(n).x;
  const lab_ub ub = js.mrub;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = ub, .all_reflections = false, .instrument = nullptr});
  EXPECT_EQ(js.ref_lst.count, n);
  EXPECT_EQ(js.ref_lst.reflection(n).x, x);
}

TEST(VisibleReflections, ListGrowsBeyondTheEstimate) {
  sim_test::simulate_setup();
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  const int32_t n = js.ref_lst.count;
  ASSERT_GT(n, 5);
  allocate_laue_ref_list(js.ref_lst, 5);
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  EXPECT_EQ(js.ref_lst.count, n);
  for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(js.ref_lst.reflection(k).status, 0);
}

// Each list holds what was found and no more: an image's visible list is
// as large as its count, and the simulated list keeps its room for the next
// pass. A copy of the simulated list (as the undo of a command keeps) is
// left as it was by the next pass, which neither copies nor writes its
// records.
TEST(VisibleReflections, ListsHoldWhatTheyFound) {
  sim_test::simulate_setup();
  js.vref_list.allocate(1);
  js.vref_list_set.allocate(1, false);
  js.img_spdl.allocate(1, 0.0f);
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{10.0f, 20.0f, 30.0f}}, u);
  js.current_ub.m = u * js.cell.BL_M;
  visible_reflections_of(js, 1);
  const laue_ref_list_type& v = js.vref_list(1);
  const int32_t n = v.count;
  ASSERT_GT(n, 5);
  ASSERT_LT(n, js.ref_capacity);
  EXPECT_EQ(v.reflections.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(v.reflections.capacity(), static_cast<std::size_t>(n));
  EXPECT_EQ(js.ref_lst.count, n);
  EXPECT_EQ(js.ref_lst.reflections.size(), static_cast<std::size_t>(n));
  EXPECT_GE(js.ref_lst.reflections.capacity(), static_cast<std::size_t>(js.ref_capacity));
  for (int32_t k = 1; k <= n; ++k) {
    EXPECT_EQ(v.reflection(k).indices, js.ref_lst.reflection(k).indices);
    EXPECT_EQ(v.reflection(k).x, js.ref_lst.reflection(k).x);
  }
  EXPECT_TRUE(js.vref_list_set(1));

  const laue_ref_list_type kept = js.ref_lst;
  const laue_ref_type* records = kept.reflections.data();
  std::vector<float> xs;
  for (const laue_ref_type& r : kept.reflections) xs.push_back(r.x);
  recalc_reflection_list(js, 40.0f, 50.0f, 60.0f);
  EXPECT_EQ(kept.reflections.data(), records);
  EXPECT_NE(std::as_const(js.ref_lst).reflections.data(), records);
  ASSERT_EQ(kept.reflections.size(), xs.size());
  for (std::size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(kept.reflections[k].x, xs[k]);
  EXPECT_EQ(js.ref_lst.reflections.size(), static_cast<std::size_t>(js.ref_lst.count));
}

TEST(VisibleReflections, SatellitesOfAPropagationVector) {
  sim_test::simulate_setup();
  js.kvec[0] = vorx::vec3f{{0.5f, 0.0f, 0.0f}};
  js.multik[0] = false;
  regenerateksatellites(js, 1);
  js.nkvec = 1;
  js.kvec_given = true;
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  const int32_t with_mains = js.ref_lst.count;
  int32_t sats = 0;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    if (r.kvec_index == 0) continue;
    ++sats;
    EXPECT_EQ(r.star_arm, 1);
    EXPECT_EQ(r.harmonic, 1);
    EXPECT_EQ(r.int_calc, 0.0f);  // satellites carry no structure factor
    EXPECT_GE(r.d_spacing, js.dklim);
    // Half-integral first index, lambda = 2 d sin(theta) all the same.
    EXPECT_FLOAT_EQ(std::fabs(r.indices[0] - std::trunc(r.indices[0])), 0.5f);
    EXPECT_NEAR(r.lambda, 2.0f * r.d_spacing * sind(0.5f * r.two_theta), 2e-4f);
  }
  EXPECT_GT(sats, 0);
  // Above every d-spacing no satellite survives; suppressed, none is tried.
  js.dklim = 100.0f;
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  EXPECT_EQ(js.ref_lst.count, with_mains - sats);
  js.dklim = 1.5f;
  js.kvec_supress = true;
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  EXPECT_EQ(js.ref_lst.count, with_mains - sats);
}

TEST(VisibleReflections, TwinDomains) {
  sim_test::simulate_setup();
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  const int32_t single = js.ref_lst.count;
  struct row { bool given; int32_t domains; int32_t want_factor; };
  const row rows[] = {{true, 2, 2}, {true, 1, 1}, {false, 2, 1}};
  for (const row& r : rows) {
    js.twin_given = r.given;
    js.tw.n_domains = r.domains;
    // Domain 2 related by the identity: the same spots once more.
    js.tw.domain_mat[1] = vorx::mat3f::identity();
    recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
    EXPECT_EQ(js.ref_lst.count, r.want_factor * single) << r.given << " " << r.domains;
    if (r.want_factor == 2) {
      EXPECT_EQ(js.ref_lst.reflection(single + 1).domain, 2);
      EXPECT_EQ(js.ref_lst.reflection(single + 1).x, js.ref_lst.reflection(1).x);
    }
  }
}

// The distortions in force move every stored spot as the refinement's model
// moves it: the tilt, twist, bulge and cross terms scale the position by
// f = 1 + (pi/18000)/L (m_tilt x + m_twist z + m_bulge r), z' = f z and
// x' = f x + m_cross z', L the detector distance; the Chebyshev shift is
// taken at that position. The scattering angles stay those of the spot.
TEST(VisibleReflections, DistortionsInForceMoveOnlyTheSpots) {
  struct distortion_case {
    const char* what;
    std::array<float, 4> mosflm;  // m_tilt, m_twist, m_bulge (1/100 degree), m_cross
    float cheb1;                  // first x coefficient: shift -c/2 + c cos(theta)
    bool apply_offsets, cheb_ref;
  };
  const distortion_case cases[] = {
      {"tilt, twist, bulge and cross in force", {100.0f, -40.0f, 25.0f, 0.01f}, 0.0f, true, false},
      {"Chebyshev refined", {0.0f, 0.0f, 0.0f, 0.0f}, 2.0f, false, true},
      {"both, MOSFLM first", {60.0f, 30.0f, -20.0f, -0.02f}, 1.5f, true, true},
      {"nothing in force", {100.0f, 0.0f, 0.0f, 0.0f}, 2.0f, false, false},
  };
  sim_test::simulate_setup();
  js.apply_offsets = js.cheb_ref = false;
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  ASSERT_GT(js.ref_lst.count, 3);
  std::vector<laue_ref_type> plain;
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) plain.push_back(js.ref_lst.reflection(k));
  for (const distortion_case& c : cases) {
    SCOPED_TRACE(c.what);
    js.off_set.m_tilt = c.mosflm[0];
    js.off_set.m_twist = c.mosflm[1];
    js.off_set.m_bulge = c.mosflm[2];
    js.off_set.m_cross = c.mosflm[3];
    js.cheb = {};
    js.cheb[0][0] = c.cheb1;
    js.ncoeff = 1;
    js.apply_offsets = c.apply_offsets;
    js.cheb_ref = c.cheb_ref;
    recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
    ASSERT_EQ(js.ref_lst.count, static_cast<int32_t>(plain.size()));
    for (std::size_t k = 0; k < plain.size(); ++k) {
      const laue_ref_type& was = plain[k];
      const laue_ref_type& is = js.ref_lst.reflection(static_cast<int32_t>(k + 1));
      double x = was.x, z = was.z;
      if (c.apply_offsets || c.cheb_ref) {
        const double f = 1.0 + 3.14159265358979 / 18000.0 / js.lauediff.dist *
                                   (c.mosflm[0] * x + c.mosflm[1] * z + c.mosflm[2] * std::hypot(x, z));
        z *= f;
        x = f * x + c.mosflm[3] * z;
        const double t = (2.0 * x - js.lauediff.x_max - js.lauediff.x_min) / (js.lauediff.x_max - js.lauediff.x_min);
        x += -0.5 * c.cheb1 + c.cheb1 * std::cos(std::acos(std::clamp(t, -1.0, 1.0)));
      }
      EXPECT_NEAR(is.x, x, 2.0e-4 * (1.0 + std::fabs(x))) << "spot " << k;
      EXPECT_NEAR(is.z, z, 2.0e-4 * (1.0 + std::fabs(z))) << "spot " << k;
      EXPECT_EQ(is.gamma, was.gamma) << "spot " << k;
      EXPECT_EQ(is.two_theta, was.two_theta) << "spot " << k;
    }
  }
  js.off_set = {};
  js.cheb = {};
  js.ncoeff = 8;
  js.apply_offsets = js.cheb_ref = false;
}

TEST(VisibleReflections, MonochromaticBeam) {
  sim_test::simulate_setup(edge, "P m -3 m", 1.5f, 1.52f, 0.7f);
  recalc_reflection_list_monochromatic(js, 10.0f, 20.0f, 30.0f);
  for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
    const laue_ref_type& r = js.ref_lst.reflection(k);
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.nodal_index, 0);
    EXPECT_LE(r.nodal_index, 3);
    EXPECT_EQ(r.int_calc, 1.0f);  // plain |F|^2
  }
  // Far fewer spots than the white beam gives.
  const int32_t mono = js.ref_lst.count;
  js.lauediff.lambda_max = 3.2f;
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  EXPECT_LT(mono, js.ref_lst.count);
}

TEST(VisibleReflections, NothingGenerated) {
  sim_test::reset_simulation();
  recalc_reflection_list(js, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(js.ref_lst.count, 0);
  EXPECT_EQ(js.icorr.nref, 0);
}

}  // namespace

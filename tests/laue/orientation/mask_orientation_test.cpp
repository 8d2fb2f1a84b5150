// The fine orientation by mask overlap on a mask made from the simulated
// spots of a known orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "orientation_fixtures.hpp"
#include "peaks/peak_search.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace tessaryne;

struct mask_fixture {
  vorx::vec3f truth{{17.0f, 33.0f, 61.0f}};
  vorx::mat3f u{};
  std::vector<int8_t> pixels;
  orient_mask_input in;
  orient_tables tables;
  indexing_conditions_type cond;
  int32_t nodal = 0;  // a visible reflection on a row of indices up to 1

  mask_fixture() {
    orient_test::load_crystal(js, {"F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
    orient_test::make_detector("cylinder", js.lauediff);
    vorx::set_rotation_matrix(truth, u);
    laue_ref_list_type spots;
    orient_test::observed_pattern(js, u * js.cell.BL_M, 1000, 0.0f, 0, 1u, spots);
    const int32_t rows = js.lauediff.np_v, cols = js.lauediff.np_h;
    pixels.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
    const mask_i8 m(pixels.data(), rows, cols);
    for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
      const laue_ref_type& r = js.ref_lst.reflection(k);
      float px = 0.0f, pz = 0.0f;
      mil_to_pix(js.lauediff, r.x, r.z, px, pz);
      const int32_t x = static_cast<int32_t>(std::lround(px)), z = static_cast<int32_t>(std::lround(pz));
      for (int32_t i = z - 2; i <= z + 2; ++i)
        for (int32_t j = x - 2; j <= x + 2; ++j)
          if (m.inside(i, j)) m.at(i, j) = mask_peak;
      const vorx::vec3f& h = r.indices;
      if (nodal == 0 && std::fabs(h[0]) <= 1 && std::fabs(h[1]) <= 1 && std::fabs(h[2]) <= 1) nodal = k;
    }
    in.cell = &js.cell;
    in.spg = &js.spg;
    in.ldiff = &js.lauediff;
    in.mask = m;
    build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables);
  }

  float error_of(float ax, float ay, float az) const {
    vorx::mat3f found{};
    vorx::set_rotation_matrix(vorx::vec3f{{ax, ay, az}}, found);
    return laue_misorientation(tables, found * js.cell.BL_M, u * js.cell.BL_M);
  }
};

TEST(MaskOrientation, FromFiveDegreesOff) {
  mask_fixture f;
  // Start 5 degrees off on each axis and search 10 degrees around it.
  std::array<int32_t, 10> orn{};
  const int32_t off[3] = {5, -5, 5};
  for (int i = 0; i < 3; ++i) {
    const auto start = static_cast<int32_t>(f.truth[i]) + off[i];
    orn[static_cast<std::size_t>(3 * i)] = start - 10;
    orn[static_cast<std::size_t>(3 * i + 1)] = start + 10;
    orn[static_cast<std::size_t>(3 * i + 2)] = 1;
  }
  orn[9] = 4;  // raised to 10
  float ax = -1.0f, ay = -1.0f, az = -1.0f, step = 0.0f;
  bool ok = false;
  f_a_orient(f.cond, orn, f.in, ax, ay, az, ok, &step);
  ASSERT_TRUE(ok);
  EXPECT_EQ(orn[9], 10);
  EXPECT_EQ(step, 1.0f);
  EXPECT_LT(f.error_of(ax, ay, az), 0.02f);

  // Ranges that miss the truth by far: none found, the angles not set.
  for (int i = 0; i < 3; ++i) {
    orn[static_cast<std::size_t>(3 * i)] += 40;
    orn[static_cast<std::size_t>(3 * i + 1)] += 40;
  }
  const float before[3] = {ax, ay, az};
  f_a_orient(f.cond, orn, f.in, ax, ay, az, ok, &step);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ax, before[0]);
  const mask_orientation_result none = orient_on_mask(f.cond, orn, f.in);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.message.rfind(" No clearly supported orientation: the best indexes ", 0), 0u) << none.message;
  EXPECT_NE(none.message.find("; widen the angle ranges, raise the maximum Miller index (now 3)"), std::string::npos)
      << none.message;
  // The overlap of the truth beats that of the best of those ranges.
  EXPECT_GT(mask_overlap_of(f.cond, 10, f.in, f.truth).score, none.overlap.score);
}

TEST(MaskOrientation, AboutTheMarkedNodalSpot) {
  mask_fixture f;
  std::array<int32_t, 7> hkl{-1, 1, -1, 1, -1, 1, 300};
  float ax = -1.0f, ay = -1.0f, az = -1.0f;
  bool ok = true;
  // No spot marked 2: nothing is found and the angles stay.
  f_a_orient_1(f.cond, hkl, f.in, ax, ay, az, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ax, -1.0f);

  ASSERT_GT(f.nodal, 0);
  const laue_ref_type& r = js.ref_lst.reflection(f.nodal);
  float px = 0.0f, pz = 0.0f;
  mil_to_pix(js.lauediff, r.x, r.z, px, pz);
  const mask_i8 m(f.pixels.data(), js.lauediff.np_v, js.lauediff.np_h);
  m.at(static_cast<int32_t>(std::lround(pz)), static_cast<int32_t>(std::lround(px))) = mask_selected;
  f_a_orient_1(f.cond, hkl, f.in, ax, ay, az, ok);
  ASSERT_TRUE(ok);
  EXPECT_LT(f.error_of(ax, ay, az), 0.02f);
}

TEST(MaskOrientation, StopThroughTheProgressWindowSetsNoAngles) {
  mask_fixture f;
  orient_test::stopping_reporter stop(0);
  f.in.progress = &stop;
  std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
  float ax = -1.0f, ay = -1.0f, az = -1.0f;
  bool ok = true;
  f_a_orient(f.cond, orn, f.in, ax, ay, az, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ax, -1.0f);
  EXPECT_EQ(stop.looks, 1);

  const mask_i8 m(f.pixels.data(), js.lauediff.np_v, js.lauediff.np_h);
  m.at(js.lauediff.np_v / 2, js.lauediff.np_h / 3) = mask_selected;
  f_a_orient_1(f.cond, {-1, 1, -1, 1, -1, 1, 300}, f.in, ax, ay, az, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ax, -1.0f);
}

// The image of a known crystal (U at the goniometer zero) at a goniometer
// setting on a coarse copy of a detector, its brightest spots only when
// keep is given (as a plate records the strong ones), the mask its
// threshold search marks and the image's counts. nodal: the pixel of the
// brightest spot on a row with indices up to 1 (the given row if any),
// where the user would click.
struct imaged_mask : orient_test::imaged_spots {
  vorx::mat3f u{};
  orient_tables tables;
  indexing_conditions_type cond;
  int32_t nodal_row = 0, nodal_col = 0;

  imaged_mask(const orient_test::crystal_case& c, const char* detector, const vorx::mat3f& u_true,
              const goniometer_setting& at, float mm_per_pixel = 0.4f, std::size_t keep = 0,
              const vorx::vec3f* row = nullptr)
      : u(u_true) {
    orient_test::prepare_crystal(js, c, detector);
    std::vector<orient_test::pattern_spot> truth =
        orient_test::true_pattern(js, goniometer_rotation(at) * u * js.cell.BL_M);
    if (keep > 0 && truth.size() > keep) truth.resize(keep);
    take(js, truth, mm_per_pixel, at);
    pick_nodal(truth, row);
    build_orient_tables(js.cell, js.spg, inst, cond, tables, false);
  }

  void mark_nodal() {
    ASSERT_GT(nodal_row, 0) << "no spot of a low-index row on the detector";
    mask_i8(pixels.data(), inst.np_v, inst.np_h).at(nodal_row, nodal_col) = mask_selected;
  }

  float error_of(const vorx::vec3f& a) const {
    vorx::mat3f found{};
    vorx::set_rotation_matrix(a, found);
    return laue_misorientation(tables, found * js.cell.BL_M, u * js.cell.BL_M);
  }

 private:
  // js.ref_lst holds the reflections of the pattern just made.
  void pick_nodal(const std::vector<orient_test::pattern_spot>& truth, const vorx::vec3f* want) {
    float best = -1.0f;
    for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
      const laue_ref_type& r = js.ref_lst.reflection(k);
      const float m = std::max({std::fabs(r.indices[0]), std::fabs(r.indices[1]), std::fabs(r.indices[2])});
      if (!(m > 0.0f)) continue;
      const vorx::vec3f h = r.indices / m;  // a row of indices up to 1 when its largest divides the others
      bool low = true, wanted = want == nullptr;
      for (int i = 0; i < 3; ++i) low = low && std::fabs(h[i] - std::round(h[i])) < 1e-4f;
      if (want) wanted = vorx::dot(h - *want, h - *want) < 1e-6f || vorx::dot(h + *want, h + *want) < 1e-6f;
      if (!low || !wanted || r.int_calc <= best) continue;
      // Only a spot the image shows.
      float px = 0.0f, pz = 0.0f;
      mil_to_pix(inst, r.x, r.z, px, pz);
      if (!orient_test::painted(truth, r) || px < 3.0f || pz < 3.0f || px > static_cast<float>(inst.np_h - 3) ||
          pz > static_cast<float>(inst.np_v - 3))
        continue;
      best = r.int_calc;
      nodal_col = static_cast<int32_t>(std::lround(px));
      nodal_row = static_cast<int32_t>(std::lround(pz));
    }
  }
};

vorx::mat3f rotation_of_angles(const vorx::vec3f& a) {
  vorx::mat3f u{};
  vorx::set_rotation_matrix(a, u);
  return u;
}

// Ranges of half width d (degrees, steps of 1) about the U angles a.
std::array<int32_t, 10> ranges_about(const vorx::vec3f& a, int32_t d) {
  std::array<int32_t, 10> orn{};
  for (int i = 0; i < 3; ++i) {
    const auto c = static_cast<int32_t>(std::lround(a[i]));
    orn[static_cast<std::size_t>(3 * i)] = c - d;
    orn[static_cast<std::size_t>(3 * i + 1)] = c + d;
    orn[static_cast<std::size_t>(3 * i + 2)] = 1;
  }
  orn[9] = 10;
  return orn;
}

// The decomposition the grid relies on: U(x, y, z) = Rx(x) U(0, y, z).
TEST(MaskOrientation, AnglesTurnAboutXLast) {
  vorx::mat3f whole{}, x_only{}, rest{};
  vorx::set_rotation_matrix(vorx::vec3f{{37.0f, 211.0f, 304.0f}}, whole);
  vorx::set_rotation_matrix(vorx::vec3f{{37.0f, 0.0f, 0.0f}}, x_only);
  vorx::set_rotation_matrix(vorx::vec3f{{0.0f, 211.0f, 304.0f}}, rest);
  const vorx::mat3f product = x_only * rest;
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(product.a[k], whole.a[k], 1e-5f);
}

using orient_test::instrumented_slowdown;
using orient_test::thread_seconds;

// "All Possible Rotations" with the dialog's defaults (every angle from 0
// to 360 by 1 degree, resolution 30) on the image at spindle 0 and 30, the
// cylinder and a flat plate: the truth, its overlap that of the truth
// (within the binning's noise), in under 10 seconds.
TEST(MaskOrientation, AllRotationsWithTheDialogDefaults) {
  const struct {
    orient_test::crystal_case crystal;
    const char* detector;
    vorx::vec3f angles;
    float spindle;
  } cases[] = {
      {{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, "cylinder", {{70.0f, 300.0f, 150.0f}}, 30.0f},
      {{"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f}, "flat forward", {{212.5f, 41.3f, 97.8f}}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.crystal.group) + " on the " + c.detector);
    imaged_mask m(c.crystal, c.detector, rotation_of_angles(c.angles), {.spindle = c.spindle});
    std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
    const double t0 = thread_seconds();
    const mask_orientation_result r = orient_on_mask(m.cond, orn, m.in);
    const double seconds = thread_seconds() - t0;
    ASSERT_TRUE(r.found) << r.message;
    EXPECT_EQ(r.message, "");
    // The peaks' centres from the counts put the fit within a few
    // thousandths of a degree.
    EXPECT_LT(m.error_of(r.u_angles), 0.005f);
    EXPECT_GE(r.overlap.score, 0.95f * mask_overlap_of(m.cond, 30, m.in, c.angles).score);
    std::printf("%s: %.4f degree off, %d of %d peaks, %.1f s\n", c.detector, m.error_of(r.u_angles), r.indexed, r.peaks, seconds);
    EXPECT_GT(r.indexed, r.peaks / 2);
    EXPECT_LT(seconds, 10.0 * instrumented_slowdown);
  }
}

// Both searches on images taken at goniometer settings with chi and phi, and
// with the spindle in force off the motor's angle: the crystal they give
// at the goniometer zero is the truth whatever the setting (a search that
// modelled the spindle alone would be off by about chi and phi).
TEST(MaskOrientation, EveryGoniometerAxisTurnsTheCrystalOnTheImage) {
  const orient_test::crystal_case crystal{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f};
  const vorx::vec3f truth{{70.0f, 300.0f, 150.0f}};
  const goniometer_setting settings[] = {{30.0f, 0.0f, 0.0f}, {30.4f, 20.0f, 40.0f}, {-12.0f, -35.0f, 110.0f}};
  for (const char* detector : {"cylinder", "flat forward"})
    for (const goniometer_setting& at : settings) {
      SCOPED_TRACE(std::string(detector) + " at spindle " + std::to_string(at.spindle) + ", chi " +
                   std::to_string(at.chi) + ", phi " + std::to_string(at.phi));
      imaged_mask m(crystal, detector, rotation_of_angles(truth), at);
      std::array<int32_t, 10> orn = ranges_about({{truth[0] + 3.0f, truth[1] - 2.0f, truth[2] + 2.0f}}, 6);
      const mask_orientation_result scan = orient_on_mask(m.cond, orn, m.in);
      ASSERT_TRUE(scan.found) << scan.message;
      EXPECT_LT(m.error_of(scan.u_angles), 0.005f);
      m.mark_nodal();
      const mask_orientation_result nodal = orient_about_nodal(m.cond, {-1, 1, -1, 1, -1, 1, 300}, m.in);
      ASSERT_TRUE(nodal.found) << nodal.message;
      EXPECT_LT(m.error_of(nodal.u_angles), 0.005f);
      EXPECT_EQ(nodal.message, "");
      EXPECT_GT(nodal.indexed, nodal.peaks / 2);
      EXPECT_GT(nodal.runner_up, 0);
      EXPECT_LT(nodal.runner_up, nodal.indexed);
    }
}

// A monoclinic crystal whose lattice nearly maps onto itself by a half turn
// about a*: 2 (a / c) |cos(beta)| = 0.93 at beta = 104.5. The spot of a* is
// marked, so the turn about it meets the crystal and its twin half a turn
// apart, and their overlaps on coarse bins are alike; the twin puts most
// spots near the crystal's, the rest a little off. The search must give the
// crystal, with the twin as the runner-up.
TEST(MaskOrientation, TheTurnAboutANodalTellsTheCrystalFromItsPseudoTwin) {
  const orient_test::crystal_case crystal{"P 1 21/c 1", 10.0f, 7.0f, 5.2f, 90.0f, 104.5f, 90.0f};
  orient_test::load_crystal(js, crystal);
  // a* onto the scattering direction of a spot at 2theta 35 on the plate,
  // then turned about it.
  const float two_theta = 35.0f / static_cast<float>(vorx::to_deg), azimuth = 30.0f / static_cast<float>(vorx::to_deg);
  const vorx::vec3f kf{{std::sin(two_theta) * std::cos(azimuth), std::cos(two_theta), std::sin(two_theta) * std::sin(azimuth)}};
  const vorx::vec3f q = (kf - vorx::vec3f{{0.0f, 1.0f, 0.0f}}) / std::sqrt(vorx::dot(kf - vorx::vec3f{{0.0f, 1.0f, 0.0f}}, kf - vorx::vec3f{{0.0f, 1.0f, 0.0f}}));
  const vorx::vec3f a_star{{1.0f, 0.0f, 0.0f}};
  for (const float psi : {160.0f, 40.0f}) {
    SCOPED_TRACE("turned by " + std::to_string(psi));
    vorx::mat3f u{};
    vorx::get_matrix_moving_v_to_u(js.cell.BL_M * a_star, q, u);
    rotate_around_a_vector(q, psi / static_cast<float>(vorx::to_deg), u);
    imaged_mask m(crystal, "flat forward", u, {}, 0.5f, 80, &a_star);
    m.mark_nodal();
    const mask_orientation_result r = orient_about_nodal(m.cond, {-1, 1, -1, 1, -1, 1, 300}, m.in);
    ASSERT_TRUE(r.found) << r.message;
    EXPECT_LT(m.error_of(r.u_angles), 0.005f);
    EXPECT_EQ(r.indexed, r.peaks);
    EXPECT_GT(r.runner_up, r.peaks / 2);  // the twin
    // The twin indexes every peak within the tolerance too: the result
    // names it and says why the crystal was preferred.
    EXPECT_NE(r.note.find("Solution 2 also indexes " + std::to_string(r.runner_up)), std::string::npos) << r.note;
    EXPECT_NE(r.note.find(", a pseudo-symmetry of the lattice, a twin law. Solution 1 is preferred by its closer fit"),
              std::string::npos)
        << r.note;
  }
}

// Handed the twin alone, the judge tries the half turns about the short
// rows of the twin, meets the crystal among them and ranks it first, the
// twin as the runner-up.
TEST(MaskOrientation, TheJudgeTriesTheTwinLawsOfItsBest) {
  const orient_test::crystal_case crystal{"P 1 21/c 1", 10.0f, 7.0f, 5.2f, 90.0f, 104.5f, 90.0f};
  orient_test::prepare_crystal(js, crystal, "flat forward");
  const vorx::mat3f truth = rotation_of_angles({{154.8f, 20.2f, 28.4f}}) * js.cell.BL_M;
  laue_ref_list_type spots;
  orient_test::to_spot_list(js.lauediff,
                            orient_test::observed_list(orient_test::true_pattern(js, truth), js.lauediff, {.n_true = 40}, 7),
                            spots);
  // The half turn about a* in the laboratory.
  vorx::vec3f n = truth * vorx::vec3f{{1.0f, 0.0f, 0.0f}};
  n = n / std::sqrt(vorx::dot(n, n));
  vorx::mat3f half{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) half(i, j) = 2.0f * n[i] * n[j] - (i == j ? 1.0f : 0.0f);
  const vorx::mat3f twin[1] = {half * truth};
  orient_tables t;
  indexing_conditions_type cond;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, t, false);
  ASSERT_GT(laue_misorientation(t, twin[0], truth), 170.0f);
  const orientation_found f = judge_orientations(t, js.lauediff, spots, cond, twin, 1000);
  ASSERT_TRUE(f.supported) << f.message;
  ASSERT_GE(f.solutions.nsol, 2);
  EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, truth), 0.01f);
  EXPECT_GT(laue_misorientation(t, f.solutions.ranked(2).ub.m, truth), 170.0f);
  EXPECT_EQ(f.indexed, f.spots);
  EXPECT_GT(f.runner_up, f.spots / 2);
  // About a* or, the same orientation under the two-fold about b, about c.
  EXPECT_NE(f.note.find("turned by 179.8 degrees about "), std::string::npos) << f.note;
  EXPECT_NE(f.note.find(", a pseudo-symmetry of the lattice, a twin law"), std::string::npos) << f.note;
  EXPECT_LT(f.runner_up, f.indexed);
}

// A back-reflection plate: the crystal of short axes shows its strong spots
// on rows of low indices, the one of long axes (25, 15 and 30.5 A) on rows
// that reach indices of 5 and more along its long axes, beyond the rows of
// the conditions' indices; the scan's votes take the shortest rows by
// length, which reach them. Each is found by the full scan with the
// dialog's defaults and by the turn about the spot of a row of low
// indices, never another orientation in its place.
TEST(MaskOrientation, TheFullScanOnABackReflectionPlate) {
  const struct {
    orient_test::crystal_case crystal;
    vorx::vec3f angles;
  } cases[] = {
      {{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, {{10.0f, 20.0f, 30.0f}}},
      {{"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f}, {{70.0f, 300.0f, 150.0f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crystal.group);
    imaged_mask m(c.crystal, "flat back", rotation_of_angles(c.angles), {.spindle = 30.0f}, 0.5f, 80);
    std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
    const mask_orientation_result r = orient_on_mask(m.cond, orn, m.in);
    ASSERT_TRUE(r.found) << r.message;
    EXPECT_LT(m.error_of(r.u_angles), 0.005f);
    EXPECT_EQ(r.indexed, r.peaks);
    m.mark_nodal();
    const mask_orientation_result nodal = orient_about_nodal(m.cond, {-1, 1, -1, 1, -1, 1, 300}, m.in);
    ASSERT_TRUE(nodal.found) << nodal.message;
    EXPECT_LT(m.error_of(nodal.u_angles), 0.005f);
  }
}

// Four peaks cannot single out an orientation among millions: the scan
// says so and what to change, instead of a best that "indexes 4 of 4".
TEST(MaskOrientation, TooFewPeaksToStandOutFromChanceAreSaidSo) {
  mask_fixture f;
  // The four first regions of the mask kept, the rest cleared.
  const mask_i8 m(f.pixels.data(), js.lauediff.np_v, js.lauediff.np_h);
  int32_t kept_regions = 0;
  for (int32_t x = 1; x <= m.ncol; ++x)
    for (int32_t z = 1; z <= m.nrow; ++z) {
      if (m.at(z, x) != mask_peak) continue;
      const bool new_region = !(m.inside(z - 1, x) && m.at(z - 1, x) == mask_peak) && !(m.inside(z, x - 1) && m.at(z, x - 1) != 0);
      if (new_region) ++kept_regions;
      if (kept_regions > 4) m.at(z, x) = 0;
    }
  std::array<int32_t, 10> orn{0, 360, 2, 0, 360, 2, 0, 360, 2, 30};
  const mask_orientation_result r = orient_on_mask(f.cond, orn, f.in);
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.too_few);
  EXPECT_EQ(r.peaks, 4);
  EXPECT_EQ(r.message.rfind(" No orientation can be clearly supported by " + std::to_string(r.peaks) +
                                " spots: even one that indexes all of them would not stand out from chance",
                            0),
            0u)
      << r.message;
  EXPECT_NE(r.message.find("; find more peaks (a lower threshold of the peak search), scan narrower ranges"),
            std::string::npos)
      << r.message;
}

}  // namespace

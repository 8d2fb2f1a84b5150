// The fine orientation by mask overlap on a mask made from the simulated
// spots of a known orientation.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "orientation_fixtures.hpp"
#include "peaks/peak_search.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/geometry/geometry_calc.hpp"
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
  EXPECT_EQ(none.message.rfind(" No orientation found on the mask: the best of ", 0), 0u) << none.message;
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

// The image of a known crystal at a spindle angle on a coarse copy of a
// detector, and the mask its threshold search marks.
struct imaged_mask {
  vorx::mat3f u{};  // the true U at spindle 0
  laue_diffractometer_type inst;
  std::vector<int8_t> pixels;
  orient_mask_input in;
  orient_tables tables;
  indexing_conditions_type cond;

  imaged_mask(const orient_test::crystal_case& c, const char* detector, vorx::vec3f angles, float spindle) {
    orient_test::load_crystal(js, c);
    orient_test::make_detector(detector, js.lauediff);
    reflection_generation(js, false);
    for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
    vorx::set_rotation_matrix(angles, u);
    const vorx::mat3f lab = vorx::matrix_rz(-spindle, "D") * u * js.cell.BL_M;
    std::vector<int32_t> image;
    orient_test::pattern_image(orient_test::true_pattern(js, lab), js.lauediff, 0.4f, inst, image);
    pixels.assign(image.size(), 0);
    peak_list_type peaks;
    peak_find_threshold(js.fnd_param, cimage_i32(image.data(), inst.np_v, inst.np_h),
                        mask_i8(pixels.data(), inst.np_v, inst.np_h), cexcl_u8(), peaks);
    in.cell = &js.cell;
    in.spg = &js.spg;
    in.ldiff = &inst;
    in.mask = cmask_i8(pixels.data(), inst.np_v, inst.np_h);
    in.spindle = spindle;
    build_orient_tables(js.cell, js.spg, inst, cond, tables, false);
  }

  float error_of(const vorx::vec3f& a) const {
    vorx::mat3f found{};
    vorx::set_rotation_matrix(a, found);
    return laue_misorientation(tables, found * js.cell.BL_M, u * js.cell.BL_M);
  }
};

// The decomposition the grid relies on: U(x, y, z) = Rx(x) U(0, y, z).
TEST(MaskOrientation, AnglesTurnAboutXLast) {
  vorx::mat3f whole{}, x_only{}, rest{};
  vorx::set_rotation_matrix(vorx::vec3f{{37.0f, 211.0f, 304.0f}}, whole);
  vorx::set_rotation_matrix(vorx::vec3f{{37.0f, 0.0f, 0.0f}}, x_only);
  vorx::set_rotation_matrix(vorx::vec3f{{0.0f, 211.0f, 304.0f}}, rest);
  const vorx::mat3f product = x_only * rest;
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(product.a[k], whole.a[k], 1e-5f);
}

// "All Possible Rotations" with the dialog's defaults (every angle from 0
// to 360 by 1 degree, resolution 30) on the image at spindle 0 and 30, the
// cylinder and a flat plate: the truth to 0.05 degree, its overlap that of
// the truth (within the binning's noise), in under 10 seconds.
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
    imaged_mask m(c.crystal, c.detector, c.angles, c.spindle);
    std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
    const auto t0 = std::chrono::steady_clock::now();
    const mask_orientation_result r = orient_on_mask(m.cond, orn, m.in);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(r.found) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_LT(m.error_of(r.u_angles), 0.05f);
    EXPECT_GE(r.overlap.score, 0.95f * mask_overlap_of(m.cond, 30, m.in, c.angles).score);
    std::printf("%s: %.4f degree off, %d of %d peaks, %.1f s\n", c.detector, m.error_of(r.u_angles), r.indexed, r.peaks, seconds);
    EXPECT_GT(r.indexed, r.peaks / 2);
    EXPECT_LT(seconds, 10.0);
  }
}

}  // namespace

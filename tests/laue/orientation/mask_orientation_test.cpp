// The fine orientation by mask overlap on a mask made from the simulated
// spots of a known orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "laue/orientation/orientation_search.hpp"
#include "orientation_fixtures.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/geometry/geometry_calc.hpp"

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
  EXPECT_GT(step, 0.0f);
  EXPECT_LE(step, 1.0f);
  EXPECT_LT(f.error_of(ax, ay, az), step);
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
  EXPECT_LT(f.error_of(ax, ay, az), 0.5f);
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

}  // namespace

// The current orientation and the pixel map of the visible reflections.
#include <gtest/gtest.h>

#include "laue/orientation/laue_orientation.hpp"
#include "peaks/excluded_regions.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace {

using namespace tessaryne;

void expect_near(const vorx::mat3f& a, const vorx::mat3f& b, float tol, const char* what) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a.a[k], b.a[k], tol) << what << " element " << k;
}

TEST(Orientation, AnglesOfARotationRebuildIt) {
  const vorx::vec3f cases[] = {{{10.0f, 20.0f, 30.0f}}, {{350.0f, 5.0f, 181.0f}}, {{0.0f, 0.0f, 0.0f}},
                               {{123.0f, 80.0f, 270.0f}}};
  for (const vorx::vec3f& ang : cases) {
    vorx::mat3f r{};
    vorx::set_rotation_matrix(ang, r);
    vorx::vec3f back{};
    get_phi_xyz(r, back[0], back[1], back[2], "D");
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    vorx::mat3f again{};
    vorx::set_rotation_matrix(back, again);
    expect_near(again, r, 2e-5f, "rebuilt");
  }
}

TEST(Orientation, AnglesUbAndSpindleAgree) {
  vorx::set_crystal_cell(vorx::vec3f{{4.0f, 5.0f, 6.0f}}, vorx::vec3f{{90.0f, 100.0f, 90.0f}}, js.cell);
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
  const vorx::vec3f ang{{15.0f, 25.0f, 35.0f}};
  update_orientation(js, {.lab_angles = std::nullopt, .spindle = 0.0f, .ub = std::nullopt, .lab_matrix = std::nullopt,
                      .u_angles = ang, .chi_phi = std::nullopt});
  vorx::mat3f u{};
  vorx::set_rotation_matrix(ang, u);
  expect_near(js.current_ub, u * js.bl, 1e-6f, "UB = U B");
  const vorx::mat3f ub = js.current_ub;
  // The same UB handed in gives back the angles and U.
  update_orientation(js, {.lab_angles = std::nullopt, .spindle = 40.0f, .ub = ub, .lab_matrix = std::nullopt,
                      .u_angles = std::nullopt, .chi_phi = std::array<float, 2>{0.0f, 0.0f}});
  expect_near(js.current_u, u, 2e-5f, "U from UB");
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(js.curr_u_angles[i], ang[i], 2e-3f);
  // The spindle turns the laboratory matrix, not the crystal's UB.
  expect_near(js.current_ub, ub, 0.0f, "UB kept");
  expect_near(js.current_m, vorx::matrix_rz(-40.0f, "D") * ub, 1e-6f, "M = Rz(-spindle) UB");
  // M handed in gives the UB back.
  const vorx::mat3f m = js.current_m;
  update_orientation(js, {.lab_angles = std::nullopt, .spindle = 40.0f, .ub = std::nullopt, .lab_matrix = m,
                      .u_angles = std::nullopt, .chi_phi = std::nullopt});
  expect_near(js.current_ub, ub, 1e-6f, "UB from M");
}

TEST(Orientation, ReflectionMapOfTheImage) {
  laue_diffractometer_type ld;
  init_laue_instrm(ld);
  ld.np_h = 30;
  ld.np_v = 20;
  ld.dim_h = 29.0f;
  ld.dim_v = 19.0f;
  ld.xo = ld.zo = 0.0f;  // pixel = mm
  js.nrow = 20;
  js.ncol = 30;
  laue_ref_list_type list;
  allocate_laue_ref_list(list, 4);
  const float spots[4][2] = {{5.4f, 3.6f}, {5.2f, 4.4f}, {-3.0f, 2.0f}, {12.0f, 8.0f}};  // (x, z)
  // Spots 1 and 2 share a pixel: (2 2 0) and its first order (1 1 0).
  const float h[4] = {2.0f, 1.0f, 1.0f, 3.0f};
  for (int i = 0; i < 4; ++i) {
    list.reflection(i + 1).x = spots[i][0];
    list.reflection(i + 1).z = spots[i][1];
    list.reflection(i + 1).indices = vorx::vec3f{{h[i], h[i], 0.0f}};
  }
  js.mask_excl.exists = true;
  js.mask_excl.rows = 20;
  js.mask_excl.cols = 30;
  js.mask_excl.v.assign(600, 0);
  js.mask_excl.v[static_cast<std::size_t>((8 - 1) + 20 * (12 - 1))] = 1;  // the pixel of spot 4
  set_mask_hkl(js, ld, list);
  EXPECT_EQ(js.vref_mask(4, 5), 2) << "the first order of the harmonics on one pixel owns it";
  EXPECT_EQ(js.vref_mask(8, 12), -1) << "excluded";
  int32_t marked = 0;
  for (int32_t v : js.vref_mask.all()) marked += v != 0;
  EXPECT_EQ(marked, 2) << "the spot off the image marks nothing";
  // Equal index sums: the first listed keeps the pixel.
  list.reflection(1).indices = vorx::vec3f{{1.0f, 0.0f, 1.0f}};
  js.mask_excl = excl_mask_type{};
  set_mask_hkl(js, ld, list);
  EXPECT_EQ(js.vref_mask(4, 5), 1);
}

}  // namespace

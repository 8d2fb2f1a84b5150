// tests/view/stereo_projection_test.cpp: the stereogram of a vector, of the
// current image's peak pixels, and the h k l read-out of the window.
#include <gtest/gtest.h>

#include <cmath>

#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "tests/view/window_fixture.hpp"

namespace fields = tessaryne::fields;

namespace view_test {
namespace {

using kit::headless::harness;

TEST(Stereogram, PoleIsTheBeamAxisWithoutItsSign) {
  struct row {
    vorx::vec3f v;
    float xs, ys;
  };
  const row table[] = {
      {{1, 0, 0}, 1, 0},
      {{0, 0, 1}, 0, 1},
      {{0, 1, 0}, 0, 0},
      {{0, -1, 0}, 0, 0},
      {{1, -1, 0}, std::tan(3.14159265f / 8), 0},
      {{1, 1, 0}, std::tan(3.14159265f / 8), 0},
      {{0, 2, -2}, 0, -std::tan(3.14159265f / 8)},
  };
  for (const row& r : table) {
    float xs = 9, ys = 9;
    get_stproj_recvec(r.v, xs, ys);
    EXPECT_NEAR(xs, r.xs, 1e-6) << r.v[0] << " " << r.v[1] << " " << r.v[2];
    EXPECT_NEAR(ys, r.ys, 1e-6) << r.v[0] << " " << r.v[1] << " " << r.v[2];
  }
}

TEST_F(window_test, PeakPixelsBecomeStereogramPointsAndTheReadOutShowsHkl) {
  open_series();
  calc_stereo(lauediff);
  EXPECT_EQ(nun_ex_p, 0);
  mask2d(16, 32, 2) = 1;
  mask2d(16, 40, 2) = 5;
  mask2d(20, 40, 2) = 3;  // a working mark is no peak
  calc_stereo(lauediff);
  ASSERT_EQ(nun_ex_p, 2);
  EXPECT_FLOAT_EQ(exp_dpos[0].x, 0.0f);
  EXPECT_FLOAT_EQ(exp_dpos[1].x, 8.0f);

  // A detector that distorts its spots: each peak is projected from where
  // the ideal detector would have put it, the place the distortion moves
  // to the peak's pixel, as the calculated reflections are from their
  // directions.
  const std::vector<stereo_point> straight = exp_dpos;
  detector_distortion distortion;
  distortion.in_force = true;
  distortion.mosflm = {60.0f, -35.0f, 20.0f, 0.008f};
  calc_stereo(lauediff, distortion);
  ASSERT_EQ(nun_ex_p, 2);
  for (int k = 0; k < 2; ++k) {
    std::array<float, 2> back{exp_dpos[k].x, exp_dpos[k].y};
    distort_position(lauediff, distortion, back);
    EXPECT_NEAR(back[0], k == 0 ? 0.0f : 8.0f, 1.0e-3f) << k;
    float px = 0, pz = 0;
    get_xy_stereo_proy_from_xz(lauediff, exp_dpos[k].x, exp_dpos[k].y, px, pz);
    EXPECT_EQ(exp_proy[k].x, px);
    EXPECT_EQ(exp_proy[k].y, pz);
    // The peak 8 mm off the origin is moved; the one at the origin is not.
    if (k == 1) {
      EXPECT_GT(std::hypot(exp_dpos[k].x - straight[k].x, exp_dpos[k].y - straight[k].y), 1.0e-3f);
    }
  }

  kit::WDialogLoad(117);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  kit::WBitmapCreate(stereo_mem_bmp, 10, 10);
  view_stereo = true;
  laue_ref_type r;
  r.indices = {-12.7f, 3.2f, 100.0f};
  ref_lst.reflections = {r};
  ref_lst.count = 1;
  calc_proy = {stereo_point{0.1f, 0.2f, 1, {0, 0, 0}}};
  n_r_cal = 1;
  paint_stereo_projection(1);
  EXPECT_EQ(harness::field_text(fields::stereo::dialog, fields::stereo::reflection), "-12   3 100");
  kit::WDialogPutString(fields::stereo::reflection, "kept");
  paint_stereo_projection();
  EXPECT_EQ(harness::field_text(fields::stereo::dialog, fields::stereo::reflection), "kept");
  view_stereo = false;
}

}  // namespace
}  // namespace view_test

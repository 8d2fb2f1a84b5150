// The distortion of the detector in force and its inverse: a measured spot
// brought back to where the ideal detector would have it is the position
// the distortion moves there, over the whole detector, for terms large and
// small, on the cylinder and on a flat plate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "spot_fixtures.hpp"

using namespace tessaryne;

namespace {

using laue_test::default_cylinder;

laue_diffractometer_type flat_plate() {
  laue_diffractometer_type d = default_cylinder();
  d.det_type = "Rec";
  d.dist = 120.0f;
  d.dim_h = d.dim_v = 250.0f;
  d.np_h = d.np_v = 2500;
  d.xo = d.zo = 1250.0f;
  d.displaced = true;
  calc_rd_rod(d);
  calc_angular_laue_limits(d);
  return d;
}

struct terms_case {
  const char* what;
  std::array<float, 4> mosflm;  // m_tilt, m_twist, m_bulge (1/100 degree), m_cross
  int32_t ncoeff;
  std::array<float, 4> cheb_x, cheb_z;  // mm
};

// Large terms move spots by tens of pixels, the small ones by a fraction
// of one; each kind alone and both.
const terms_case terms[] = {
    {"large tilt, twist, bulge and cross, large Chebyshev series", {100.0f, -40.0f, 25.0f, 0.01f}, 4,
     {1.5f, -0.8f, 0.4f, 0.2f}, {-1.0f, 0.6f, -0.3f, 0.1f}},
    {"large tilt, twist, bulge and cross alone", {-80.0f, 60.0f, -30.0f, -0.02f}, 0, {}, {}},
    {"large Chebyshev series alone", {}, 4, {-2.0f, 1.2f, 0.7f, -0.5f}, {1.6f, -0.9f, 0.5f, 0.3f}},
    {"small terms", {0.5f, -0.3f, 0.2f, 5.0e-5f}, 2, {0.01f, 0.005f}, {-0.008f, 0.004f}},
};

detector_distortion distortion_of(const terms_case& c) {
  detector_distortion d;
  d.in_force = true;
  d.mosflm = c.mosflm;
  d.ncoeff = c.ncoeff;
  for (std::size_t k = 0; k < 4; ++k) {
    d.cheb[0][k] = c.cheb_x[k];
    d.cheb[1][k] = c.cheb_z[k];
  }
  return d;
}

// Over a grid of the detector's pixels, edges included: the inverse of the
// distortion of an ideal position is that position, and the distortion of
// the inverse of a measured one is the measured one, within a hundredth of
// a pixel. Returns the largest distortion met (pixels).
float round_trips(const laue_diffractometer_type& ld, const detector_distortion& d, const std::string& where) {
  const float mm_x = ld.dim_h / static_cast<float>(ld.np_h - 1), mm_z = ld.dim_v / static_cast<float>(ld.np_v - 1);
  constexpr int side = 41;
  float moved = 0.0f, worst_back = 0.0f, worst_forth = 0.0f;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const float px = 1.0f + static_cast<float>(ld.np_h - 1) * static_cast<float>(i) / (side - 1);
      const float pz = 1.0f + static_cast<float>(ld.np_v - 1) * static_cast<float>(j) / (side - 1);
      std::array<float, 2> p{};
      pix_to_mil(ld, px, pz, p[0], p[1]);
      // Ideal -> measured -> ideal.
      std::array<float, 2> q = p;
      distort_position(ld, d, q);
      moved = std::max(moved, std::hypot((q[0] - p[0]) / mm_x, (q[1] - p[1]) / mm_z));
      EXPECT_TRUE(undistort_position(ld, d, q)) << where << " at pixel " << px << ", " << pz;
      worst_back = std::max(worst_back, std::hypot((q[0] - p[0]) / mm_x, (q[1] - p[1]) / mm_z));
      // Measured -> ideal -> measured.
      std::array<float, 2> r = p;
      EXPECT_TRUE(undistort_position(ld, d, r)) << where << " at pixel " << px << ", " << pz;
      distort_position(ld, d, r);
      worst_forth = std::max(worst_forth, std::hypot((r[0] - p[0]) / mm_x, (r[1] - p[1]) / mm_z));
    }
  EXPECT_LT(worst_back, 0.01f) << where << ": distorted and undone, pixels off";
  EXPECT_LT(worst_forth, 0.01f) << where << ": undone and distorted, pixels off";
  return moved;
}

TEST(DetectorDistortion, UndoingIsTheInverseOfWhatTheSimulationApplies) {
  const struct {
    const char* name;
    laue_diffractometer_type ld;
  } detectors[] = {{"cylinder", default_cylinder()}, {"flat plate", flat_plate()}};
  for (const auto& det : detectors)
    for (const terms_case& c : terms) {
      const std::string where = std::string(det.name) + ", " + c.what;
      const float moved = round_trips(det.ld, distortion_of(c), where);
      // The table holds what it says: terms that move spots by many pixels
      // and terms that move them by less than one.
      if (std::string(c.what).rfind("large", 0) == 0)
        EXPECT_GT(moved, 5.0f) << where;
      else
        EXPECT_LT(moved, 1.0f) << where;
    }
}

// The one worked position of corr_mosflm (distance 100 mm, a tilt of one
// degree, (10, 0) to (10.017453, 0)) taken back; the Chebyshev shift of x
// is undone by x alone, whatever z.
TEST(DetectorDistortion, TheStepsUndoEachTermAlone) {
  laue_diffractometer_type ld = default_cylinder();
  ld.dist = 100.0f;
  detector_distortion d;
  d.in_force = true;
  d.mosflm = {100.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 2> xz{10.017453f, 0.0f};
  ASSERT_TRUE(undo_mosflm(ld, d, xz));
  EXPECT_NEAR(xz[0], 10.0f, 2e-5f);
  EXPECT_EQ(xz[1], 0.0f);

  d.mosflm = {};
  d.ncoeff = 3;
  d.cheb[0] = {1.0f, -0.5f, 0.25f};
  d.cheb[1] = {0.3f, 0.2f, -0.1f};
  std::array<float, 2> a{120.0f, -50.0f}, b{120.0f, 130.0f};
  ASSERT_TRUE(undo_chebychev_shift(ld, d, a));
  ASSERT_TRUE(undo_chebychev_shift(ld, d, b));
  EXPECT_EQ(a[0], b[0]);
}

// Nothing in force moves nothing, whatever the terms; terms so large that
// the map folds (a bulge of -1000 hundredths of a degree) leave positions
// that no ideal one is moved to, which the inverse says.
TEST(DetectorDistortion, NothingInForceOrAFoldedMapIsSaid) {
  const laue_diffractometer_type ld = default_cylinder();
  detector_distortion d = distortion_of(terms[0]);
  d.in_force = false;
  std::array<float, 2> xz{123.4f, -56.7f};
  distort_position(ld, d, xz);
  EXPECT_EQ(xz, (std::array<float, 2>{123.4f, -56.7f}));
  EXPECT_TRUE(undistort_position(ld, d, xz));
  EXPECT_EQ(xz, (std::array<float, 2>{123.4f, -56.7f}));

  d = {};
  d.in_force = true;
  d.mosflm = {0.0f, 0.0f, -1000.0f, 0.0f};
  std::array<float, 2> far{380.0f, 190.0f};
  EXPECT_FALSE(undistort_position(ld, d, far));
}

// A spot measured at a pixel is taken where the ideal detector has it, its
// direction from there: the direction of the ideal position's own spot.
TEST(DetectorDistortion, TheSpotOfAPixelIsTheIdealDetectors) {
  const laue_diffractometer_type ld = flat_plate();
  const detector_distortion d = distortion_of(terms[0]);
  std::array<float, 2> ideal{31.0f, -12.0f}, measured = ideal;
  distort_position(ld, d, measured);
  float px = 0.0f, pz = 0.0f;
  mil_to_pix(ld, measured[0], measured[1], px, pz);
  laue_ref_type spot{}, truth{};
  ASSERT_TRUE(ideal_spot_at_pixel(ld, d, px, pz, spot));
  EXPECT_NEAR(spot.x, ideal[0], 1e-3f);
  EXPECT_NEAR(spot.z, ideal[1], 1e-3f);
  truth.status = laue_status_on_detector;
  truth.x = ideal[0];
  truth.z = ideal[1];
  calc_spherical_angles_from_xz(ld, truth, true);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(spot.scattering_vector[k], truth.scattering_vector[k], 1e-5f);
  EXPECT_EQ(spot.status, laue_status_on_detector);
}

}  // namespace

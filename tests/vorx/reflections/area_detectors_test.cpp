// Area detectors: pixel -> angles -> pixel for every detector type, the
// scattering vector of a pixel against the direction of its point, and the
// flat-cone settings against the diffraction condition they must meet.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {
namespace {

// The largest difference over the three components, so one tolerance bounds them all.
double vdiff(const vec3f& a, const vec3f& b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(static_cast<double>(a[i]) - b[i]));
  return d;
}

struct psd_case {
  int type;
  // The order is x, z, y: in the case table the third number goes to zoff and the fourth to yoff.
  float xoff, zoff, yoff;
  const char* why;
};

TEST(Psd, PixelToAnglesAndBack) {
  area_detectors_type det;
  const psd_case cases[] = {
      {1, 0, 0, 0, "curved vertical, no offsets"},   {1, 3.5f, -2.0f, 1.5f, "curved vertical, offsets"},
      {2, 0, 0, 0, "flat, no offsets"},              {2, -4.0f, 6.0f, 2.5f, "flat, offsets"},
      {3, 0, 0, 0, "curved horizontal, no offsets"},
  };
  // The seed is fixed, so the same pixels are tried in every run and a failure can be repeated.
  std::mt19937 gen(9);
  // The pixels keep at least one clear of the edges of the 256 by 64 detector, because a pixel on
  // the first row already counts as outside.
  std::uniform_real_distribution<float> cpix(1.0f, 254.0f), apix(1.0f, 62.0f);
  for (const auto& c : cases) {
    set_psd(det, instrument_definition_type{}, 700.0f, 2.0f, 2.5f, 256, 64, c.type);
    // The offsets have to be set after set_psd, and for every case, since det is shared by the
    // whole loop.
    det.psd.xoff = c.xoff;
    det.psd.zoff = c.zoff;
    det.psd.yoff = c.yoff;
    for (int n = 0; n < 50; ++n) {
      const float gam_det = 20.0f + n;
      float cath = cpix(gen), anod = apix(gen), gam, nu, x, z;
      // ierr starts at 5 so that the check on 0 passes only if the call writes it.
      int32_t ierr = 5;
      psd_convert(det.psd, 0, gam_det, gam, nu, x, z, cath, anod, ierr);
      EXPECT_EQ(ierr, 0);
      float cath2 = -1, anod2 = -1, x2, z2;
      // The way back gets its own outputs, preset to a pixel that cannot be right, so that values
      // left over from the way out cannot satisfy the checks.
      psd_convert(det.psd, -1, gam_det, gam, nu, x2, z2, cath2, anod2, ierr);
      EXPECT_EQ(ierr, 0) << c.why;
      EXPECT_NEAR(cath2, cath, 2e-3) << c.why;
      EXPECT_NEAR(anod2, anod, 2e-3) << c.why;
      EXPECT_NEAR(x2, x, 5e-3) << c.why;
      EXPECT_NEAR(z2, z, 5e-3) << c.why;
    }
  }
  // Centre of a flat detector without offsets: the detector's own angles.
  set_psd(det, instrument_definition_type{}, 500.0f, 1.0f, 1.0f, 101, 51, 2);
  // Pixels count from 0, so the centre of 101 by 51 is (101 - 1) / 2 = 50 and (51 - 1) / 2 = 25.
  float cath = 50, anod = 25, gam, nu, x, z;
  int32_t ierr;
  psd_convert(det.psd, 1, 33.0f, gam, nu, x, z, cath, anod, ierr);
  EXPECT_NEAR(gam, 33.0f, 1e-5);
  EXPECT_NEAR(nu, 0.0f, 1e-6);
  EXPECT_EQ(x, 0.0f);
  // Upwards on the flat detector is towards higher anode numbers.
  anod = 40;
  psd_convert(det.psd, 1, 33.0f, gam, nu, x, z, cath, anod, ierr);
  EXPECT_GT(nu, 0.0f);
  set_psd(det, instrument_definition_type{}, 500.0f, 1.0f, 1.0f, 101, 51, 1);
  psd_convert(det.psd, 1, 33.0f, gam, nu, x, z, cath, anod, ierr);
  // The same pixel has the opposite sign of nu on the curved vertical detector, so the direction
  // of the anode numbers depends on the type.
  EXPECT_LT(nu, 0.0f);

  // The first pixel row is off the detector (strict test).
  set_psd(det, instrument_definition_type{}, 500.0f, 1.0f, 1.0f, 101, 51, 2);
  cath = 0;
  anod = 10;
  psd_convert(det.psd, 1, 0.0f, gam, nu, x, z, cath, anod, ierr);
  psd_convert(det.psd, -1, 0.0f, gam, nu, x, z, cath, anod, ierr);
  // The pixel is still computed when it is off the detector; ierr alone tells the caller not to
  // use it.
  EXPECT_NEAR(cath, 0.0f, 1e-4);
  EXPECT_EQ(ierr, -1);
  EXPECT_TRUE(det.psd_set);
}

TEST(Psd, SetFromTheInstrument) {
  instrument_definition_type instrm;
  // The settings all differ from the arguments passed to set_psd and from one another where they
  // could be swapped, so a mixed-up field shows.
  instrm.det_offsets = {{1, 2, 3}};
  instrm.dist_samp_detr = 488;
  instrm.cgap = 0.5f;
  instrm.agap = 0.75f;
  instrm.np_horiz = 640;
  instrm.np_vert = 256;
  instrm.ipsd = 3;
  area_detectors_type det;
  EXPECT_FALSE(det.psd_set);
  set_psd(det, instrm, 100.0f, 1.0f);  // any value missing: all from the instrument
  EXPECT_TRUE(det.psd_set);
  const psd_type& psd = det.psd;
  EXPECT_EQ(psd.xoff, 1.0f);
  EXPECT_EQ(psd.yoff, 2.0f);
  EXPECT_EQ(psd.zoff, 3.0f);
  EXPECT_EQ(psd.radius, 488.0f);
  EXPECT_EQ(psd.cgap, 0.5f);
  EXPECT_EQ(psd.agap, 0.75f);
  EXPECT_EQ(psd.ncat, 640);
  EXPECT_EQ(psd.nano, 256);
  EXPECT_EQ(psd.ipsd, 3);
}

TEST(Psd, N62CurvedDetector) {
  area_detectors_type det;
  set_psd(det, instrument_definition_type{}, 600.0f, 2.0f, 1.5f, 64, 128, 1);
  det.psd.xoff = 4.0f;
  det.psd.yoff = 1.0f;
  det.psd.zoff = -3.0f;
  for (float nu_in : {-6.0f, 0.0f, 3.0f, 8.0f}) {
    float gamma = 10, nu = nu_in, cath = -5, anod = -5;
    int32_t ierr = 0;
    n62psd(det.psd, -1, gamma, nu, cath, anod, ierr);
    EXPECT_EQ(ierr, 0);
    // With 64 columns C0 = (64 - 1) / 2 = 31.5, and the offset adds 4 / 2 = 2 pixels.
    EXPECT_FLOAT_EQ(cath, 31.5f + 2.0f);  // C0 + xoff/cgap whatever nu
    // Forward from that pixel: back to the detector centre's gamma and to nu.
    float g2 = 10, n2 = 0;
    n62psd(det.psd, 1, g2, n2, cath, anod, ierr);
    EXPECT_NEAR(g2, 10.0f, 1e-4);
    EXPECT_NEAR(n2, nu_in, 2e-3);
  }
  // The detector is 128 * 1.5 = 192 high at a radius of 600, about 9 degrees either way, so nu =
  // 80 misses it.
  float gamma = 0, nu = 80, cath, anod;
  int32_t ierr = 0;
  n62psd(det.psd, -1, gamma, nu, cath, anod, ierr);
  EXPECT_EQ(ierr, -1);
}

TEST(Sxd, CellAndTimeOfFlightAndBack) {
  area_detectors_type det;
  // The last two numbers are the cells across and up. Cell coordinates count from the centre, so
  // 64 cells reach from -32 to 32, and the positions tried stay inside.
  det.sxd = sxd_type{9000.0f, 300.0f, 120.0f, 90.0f, 1.0f, 2.0f, -1.5f, 20.0f, 0.003956f, 64, 48};
  const float gam_det = 45.0f;
  for (float xc : {-30.0f, -7.5f, 0.0f, 12.25f, 31.0f})
    for (float zc : {-23.0f, 0.0f, 17.5f}) {
      // Going out, the cell and the time are inputs while wave, nu and gamma are results; these
      // three are then the inputs of the way back.
      float wave = 0, nu = 0, gamma = 0, xobs, zobs, xcel = xc, zcel = zc, time = 5000;
      int32_t ierr = 0;
      sxdpsd(det.sxd, 1, gam_det, wave, nu, gamma, xobs, zobs, xcel, time, zcel, ierr);
      ASSERT_EQ(ierr, 0);
      float x2, z2, xcel2, zcel2, time2;
      sxdpsd(det.sxd, -1, gam_det, wave, nu, gamma, x2, z2, xcel2, time2, zcel2, ierr);
      ASSERT_EQ(ierr, 0);
      EXPECT_NEAR(xcel2, xc, 2e-3);
      EXPECT_NEAR(zcel2, zc, 2e-3);
      EXPECT_NEAR(time2, 5000.0f, 0.05f);
    }
  // gamma = 135 is 90 degrees from the detector centre at 45, so the ray runs along the detector
  // face and does not meet it.
  float wave = 1, nu = 0, gamma = 135, xobs, zobs, xcel, zcel, time;
  int32_t ierr = 0;
  sxdpsd(det.sxd, -1, gam_det, wave, nu, gamma, xobs, zobs, xcel, time, zcel, ierr);
  EXPECT_EQ(ierr, -1);
  // ierr is cleared so that the -1 of the previous call cannot pass for the result of the next.
  ierr = 0;
  // Cell 40 lies beyond the half width of 32.
  xcel = 40;
  zcel = 0;
  sxdpsd(det.sxd, 1, gam_det, wave, nu, gamma, xobs, zobs, xcel, time, zcel, ierr);
  EXPECT_EQ(ierr, -1);
}

TEST(PixelVectors, ScatteringVectorOfAPixel) {
  area_detectors_type det;
  set_psd(det, instrument_definition_type{}, 450.0f, 1.2f, 1.2f, 200, 100, 2);
  det.psd.xoff = 2.0f;
  const float wave = 1.3f, gam_det = 40.0f, om = 12.0f, ch = 35.0f, ph = -70.0f;
  for (int npx : {10, 100, 190})
    for (int npz : {5, 50, 95}) {
      vec3f z1;
      // The vector is found in the crystal frame, with the setting angles undone. Turning it back
      // by the same om, ch and ph must give the wavelength and the direction that psd_convert
      // finds for the pixel on its own.
      get_z1_from_pixel_ang(det.psd, wave, npx, npz, gam_det, om, ch, ph, z1);
      // Back to the laboratory: the wavelength and direction of the pixel.
      vec3f z4;
      z4frz1(z1, om, ch, ph, z4);
      float w, g, n;
      int32_t ierr = 0;
      get_waveganu_frz4(z4, w, g, n, ierr);
      float cath = float(npx), anod = float(npz), g0, n0, x, z;
      psd_convert(det.psd, 0, gam_det, g0, n0, x, z, cath, anod, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_NEAR(w, wave, 1e-4);
      EXPECT_NEAR(g, g0, 2e-3);
      EXPECT_NEAR(n, n0, 2e-3);
    }

  // A numor: setting angles phi, chi, omega, gamma; an omega scan takes the
  // frame's omega, a q-scan all four from the frame, any other scan none.
  orientation_record_type orient;
  orient.wave = wave;
  sxtal_numor_type num;
  // The omega of 99 is deliberately not the right one: an omega scan that read it from here
  // instead of from the frame would miss the expected vector.
  num.angles = {ph, ch, 99.0f, gam_det, 0.0f};
  num.frame_values.allocate(7, 2);
  // Rows and frames count from 1, so r starts at 1; the values fill one frame from the first row
  // down.
  auto set_frame = [&](int32_t f, std::initializer_list<float> v) {
    int32_t r = 1;
    for (float x : v) num.frame_values(r++, f) = x;
  };
  set_frame(1, {1, 2, 3, 11.0f, 0, 0, 0});
  // The scanned omega is in the fourth row. Frame 1 holds 11 and frame 2 holds 12, so using the
  // wrong frame is noticed.
  set_frame(2, {1, 2, 3, om, 0, 0, 0});
  num.n_frames = 2;
  vec3f want, got;
  get_z1_from_pixel_ang(det.psd, wave, 60, 30, gam_det, om, ch, ph, want);
  // The trailing blanks belong to the test: the scan name has to be recognised with its padding.
  num.scan_type = "omega   ";
  get_z1_from_pixel_num(det.psd, orient, 60, 30, 2, num, got);
  EXPECT_LT(vdiff(got, want), 1e-6);
  num.scan_type = "q-scan";
  // For a q-scan rows 4 to 7 are gamma, omega, chi and phi, the reverse of the order in
  // num.angles, which is zeroed so that nothing can come from there.
  set_frame(1, {1, 2, 3, gam_det, om, ch, ph});
  num.angles = {0, 0, 0, 0, 0};
  get_z1_from_pixel_num(det.psd, orient, 60, 30, 1, num, got);
  EXPECT_LT(vdiff(got, want), 1e-6);
  num.scan_type = "2theta";
  num.angles = {ph, ch, om, gam_det, 0.0f};
  get_z1_from_pixel_num(det.psd, orient, 60, 30, 1, num, got);
  EXPECT_LT(vdiff(got, want), 1e-6);
  num.scan_type = "phi";
  get_z1_from_pixel_num(det.psd, orient, 60, 30, 5, num, got);  // no fifth frame
  // got held the vector of the previous call, so the zero vector must be written when the frame
  // does not exist.
  EXPECT_EQ(got, vec3f{});

  // The four-circle vector by its closed form.
  for (float tth : {15.0f, 60.0f, 130.0f}) {
    vec3f a, b;
    get_z1_m7angls(wave, tth, tth / 2 + 5, 40, -25, a);
    z1frfc(wave, tth, tth / 2 + 5, 40, -25, b);
    EXPECT_LT(vdiff(a, b), 1e-6);
  }
}

TEST(FlatCone, SettingsPutTheReflectionInPlaceWithTheAxisHorizontal) {
  cell_type cell;
  set_crystal_cell({{5.1f, 6.2f, 7.3f}}, {{90, 97, 90}}, cell);
  mat3f u, b;
  set_rotation_matrix({{12, -30, 75}}, u);
  genb(cell, b);
  // b takes indices to crystal axes and u then turns them, so the order of the product matters.
  const mat3f ub = u * b;
  const float wave = 1.2f;
  int checked = 0;
  for (const vec3f axis : {vec3f{{0, 0, 1}}, vec3f{{1, 1, 0}}, vec3f{{0, 1, 0}}}) {
    for (int h = -3; h <= 3; ++h)
      for (int k = -3; k <= 3; ++k)
        for (int l = -3; l <= 3; ++l) {
          const vec3f hkl{{float(h), float(k), float(l)}};
          const vec3f z1 = ub * hkl;
          // The call may reverse vrho, so each reflection starts from a fresh copy of the axis.
          vec3f vrho = axis;
          float psi, ch, ph, ga, om, nu;
          int32_t ierr;
          flat_cone_vertdet(wave, z1, ub, vrho, psi, ch, ph, ga, om, nu, ierr);
          // Reflections that cannot be brought into position are passed over; the count checked
          // after the loops keeps the test from succeeding with nearly all of them skipped.
          if (ierr != 0) continue;
          vec3f back;
          z1frmd(wave, ch, ph, ga, om, nu, back);
          ASSERT_LT(vdiff(back, z1), 1e-5) << h << k << l;
          // The axis is given in direct-lattice indices, and these transform with the inverse
          // transpose of ub. That keeps the product of axis and hkl the same in Cartesian axes.
          const vec3f v1 = invert_sp(transpose(ub)) * vrho;
          vec3f lab;
          z4frz1(v1, om, ch, ph, lab);
          // Dividing by the length makes the tolerance one on direction: the axis lies in the
          // horizontal plane when its z part is zero.
          ASSERT_NEAR(lab[2] / std::sqrt(dot(lab, lab)), 0.0f, 1e-5) << h << k << l;
          ++checked;
        }
  }
  EXPECT_GT(checked, 100);

  // An axis pointing against the reflection is turned round.
  const vec3f z1 = ub * vec3f{{1, 0, 2}};
  // The product of (0, 0, -1) with (1, 0, 2) is -2, negative, so the caller's axis comes back as
  // (0, 0, 1).
  vec3f vrho{{0, 0, -1}};
  float psi, ch, ph, ga, om, nu;
  int32_t ierr;
  flat_cone_vertdet(wave, z1, ub, vrho, psi, ch, ph, ga, om, nu, ierr);
  EXPECT_EQ(vrho, (vec3f{{0, 0, 1}}));
  // A zero axis has no direction: the call reports -1 and clears the angles of the previous
  // result.
  vrho = {};
  flat_cone_vertdet(wave, z1, ub, vrho, psi, ch, ph, ga, om, nu, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(om, 0.0f);
}

TEST(FlatCone, PsiScanAboutTheConeAxis) {
  const vec3f v{{0.3f, -0.5f, 0.8f}};
  const float mu = 20.0f;
  // A unit vector in the y-z plane, tilted by mu from z; the scan has to hold v along it.
  const vec3f dl{{0.0f, sind_sp(mu), cosd_sp(mu)}};
  constexpr int n = 13;
  float psi_v[n], om_v[n], ch_v[n], ph_v[n];
  bool in_v[n];
  // The limits are pairs of minimum and maximum in the order omega, chi, phi.
  const float wide[6] = {-180, 180, -180, 180, -180, 180};
  mat3f rot;
  get_flatcone_angles_n64(v, mu, -90.0f, 90.0f, n, wide, psi_v, om_v, ch_v, ph_v, in_v, &rot);
  const vec3f rv = rot * v;
  // If rot turns v exactly onto the unit vector dl, their product is the full length of v.
  EXPECT_NEAR(dot(rv, dl), std::sqrt(dot(v, v)), 1e-5);
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(in_v[i]);
    // Both ends are included, so 13 points from -90 to 90 are 180 / 12 = 15 degrees apart.
    EXPECT_NEAR(psi_v[i], -90.0f + 15.0f * i, 1e-4);
    vec3f lab;
    z4frz1(v, om_v[i], ch_v[i], ph_v[i], lab);
    // psi turns about v itself, so its laboratory direction is the same at every step.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lab[k], std::sqrt(dot(v, v)) * dl[k], 1e-5) << i;
  }
  // Chi limited to negative values: the second solution, the same rotation.
  const float neg_chi[6] = {-180, 180, -180, 0, -180, 180};
  float om2[n], ch2[n], ph2[n];
  // The results go into om2, ch2 and ph2 so that the first solution stays in om_v, ch_v and ph_v
  // for this comparison and the next.
  get_flatcone_angles_n64(v, mu, -90.0f, 90.0f, n, neg_chi, psi_v, om2, ch2, ph2, in_v);
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(in_v[i]);
    EXPECT_LE(ch2[i], 0.0f);
    // Adding half a turn to omega and phi and reversing chi leaves the rotation unchanged, so the
    // matrices are compared and not the angles.
    mat3f a = matrix_rz(-om_v[i], "D") * matrix_ry(ch_v[i], "D") * matrix_rz(-ph_v[i], "D");
    mat3f b = matrix_rz(-om2[i], "D") * matrix_ry(ch2[i], "D") * matrix_rz(-ph2[i], "D");
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(a.a[k], b.a[k], 1e-5);
  }
  // Limits no solution meets: psi stays 0, the first solution is kept.
  const float none[6] = {500, 600, -180, 180, -180, 180};
  get_flatcone_angles_n64(v, mu, -90.0f, 90.0f, n, none, psi_v, om2, ch2, ph2, in_v);
  for (int i = 0; i < n; ++i) {
    EXPECT_FALSE(in_v[i]);
    EXPECT_EQ(psi_v[i], 0.0f);
    EXPECT_EQ(om2[i], om_v[i]);
    EXPECT_EQ(ch2[i], ch_v[i]);
  }
  // A single step sits at psi1; no steps compute nothing.
  get_flatcone_angles_n64(v, mu, 30.0f, 90.0f, 1, wide, psi_v, om2, ch2, ph2, in_v);
  // With one point the spacing cannot be found by dividing by n - 1 = 0, so this case needs its
  // own path to psi1.
  EXPECT_NEAR(psi_v[0], 30.0f, 1e-6);
  get_flatcone_angles_n64(v, mu, 30.0f, 90.0f, 0, wide, psi_v, om2, ch2, ph2, in_v);
  EXPECT_FALSE(in_v[0]);
}

}  // namespace
}  // namespace vorx

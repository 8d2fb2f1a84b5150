// Four-circle, normal-beam and lifting-detector angles: every setting found
// for a reflection is turned back into its scattering vector by the frame
// chain and compared with the reflection it came from.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {
namespace {

// Returns the largest absolute difference over the three components, so a tolerance in the tests
// bounds each component by itself. The cast makes the subtraction run in double, adding no float
// rounding of its own.
double vdiff(const vec3f& a, const vec3f& b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(static_cast<double>(a[i]) - b[i]));
  return d;
}

// A crystal with a general orientation, and reflections reachable at wave.
struct crystal {
  cell_type cell;
  mat3f ub;
  // The order matters: genb reads the cell that set_crystal_cell has just filled. In u * b, b
  // first takes hkl into the crystal's Cartesian frame and u then turns it, so ub * hkl is the z1
  // vector used by the tests.
  crystal() {
    set_crystal_cell({{5.43f, 7.11f, 9.87f}}, {{78.3f, 101.7f, 113.2f}}, cell);
    mat3f u, b;
    set_rotation_matrix({{31, -72, 145}}, u);
    genb(cell, b);
    ub = u * b;
  }
};

const float wave = 1.1f;

// Tries the 343 index triples from -3 to 3 and keeps those with sin(theta) between 0.05 and 0.95.
// This drops (0,0,0) and whatever the wavelength cannot reach, so the loops below need no special
// case for either.
std::vector<vec3f> reflections(const crystal& c) {
  std::vector<vec3f> hs;
  for (int h = -3; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = -3; l <= 3; ++l) {
        const vec3f hkl{{float(h), float(k), float(l)}};
        const vec3f z1 = c.ub * hkl;
        // Bragg's law with |z1| = 1/d: sin(theta) = wave * |z1| / 2. The upper cut of 0.95 means
        // theta below about 71.8 and two-theta below about 143.6 degrees, inside the 170 limit
        // that CalangTest sets.
        const float s = 0.5f * wave * std::sqrt(dot(z1, z1));
        if (s > 0.05f && s < 0.95f) hs.push_back(hkl);
      }
  return hs;
}

// Each step of the chain takes one more angle: phi gives z2, chi gives z3 and omega gives z4. A
// random vector is sent forward and back with the same angles and must return within 1e-6. The
// fixed seed makes a failure repeatable.
TEST(FrameChain, ConversionsInvertEachOther) {
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> ang(-180, 180), comp(-1, 1);
  for (int n = 0; n < 100; ++n) {
    const vec3f v{{comp(gen), comp(gen), comp(gen)}};
    const float om = ang(gen), ch = ang(gen), ph = ang(gen);
    vec3f a, b;
    z2frz1(v, ph, a);
    z1frz2(a, ph, b);
    EXPECT_LT(vdiff(b, v), 1e-6);
    z3frz1(v, ch, ph, a);
    z1frz3(a, ch, ph, b);
    EXPECT_LT(vdiff(b, v), 1e-6);
    z4frz1(v, om, ch, ph, a);
    z1frz4(a, om, ch, ph, b);
    EXPECT_LT(vdiff(b, v), 1e-6);
    // The four-circle vector is the lifting-detector one with nu = 0.
    z1frfc(wave, 2 * om, om, ch, ph, a);
    // The argument orders differ: z1frfc takes two-theta, omega, chi, phi, while z1frmd takes chi,
    // phi, gamma, omega, nu. Two-theta goes into the gamma slot here.
    z1frmd(wave, ch, ph, 2 * om, om, 0.0f, b);
    EXPECT_LT(vdiff(a, b), 1e-6);
  }
  // Phi and Omega turn by minus the angle about z, X by plus the angle about y.
  mat3f m;
  phi_mat(30, m);
  const mat3f rz = matrix_rz(-30, "D");
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.a[k], rz.a[k], 1e-7);
  chi_mat(30, m);
  const mat3f ry = matrix_ry(30, "D");
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.a[k], ry.a[k], 1e-7);
  psi_mat(30, m);
  const mat3f rx = matrix_rx(30, "D");
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.a[k], rx.a[k], 1e-7);
}

TEST(FrameChain, WavelengthGammaNuFromZ4) {
  std::mt19937 gen(6);
  std::uniform_real_distribution<float> ga(-170, 170), nu(-80, 80), wl(0.5f, 3.0f);
  for (int n = 0; n < 200; ++n) {
    const float g = ga(gen), v = nu(gen), w = wl(gen);
    // With gamma and nu both near zero the scattering vector almost vanishes, and the wavelength
    // would come from a quotient of two tiny numbers, too coarse for the tolerances below.
    if (std::abs(g) < 1 && std::abs(v) < 1) continue;
    vec3f z4;
    z4frgn(w, g, v, z4);
    float w2 = 0, g2 = 0, v2 = 0;
    int32_t ierr = 0;
    get_waveganu_frz4(z4, w2, g2, v2, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(w2, w, 2e-4 * w) << g << ' ' << v;
    EXPECT_NEAR(g2, g, 5e-3) << g << ' ' << v;
    EXPECT_NEAR(v2, v, 5e-3) << g << ' ' << v;
  }
  float w, g, v;
  int32_t ierr = 0;
  // With the beam along +y the wavelength is -2y/|z4|^2 = 2/2 = 1. Adding the beam (0,1,0) to z4
  // leaves (0,0,-1), straight down, so nu is -90 and gamma, which has no meaning there, is
  // expected as 0.
  get_waveganu_frz4({{0, -1, -1}}, w, g, v, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(w, 1.0f);
  EXPECT_EQ(v, -90.0f);
  EXPECT_EQ(g, 0.0f);
  get_waveganu_frz4({{0, 1, 0}}, w, g, v, ierr);  // a beam going backwards is no scattering vector
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(w, 0.0f);
}

TEST(SmallRoutines, AngleFoldsNormalsAndSpacings) {
  struct fold_case {
    float in, want;
  };
  // Whole turns are removed until the angle lies within -180 to 180: 725 - 720 = 5 and 181 - 360 =
  // -179. Both ends are kept, so 540 gives 180 but -540 gives -180.
  const fold_case folds[] = {{540, 180}, {-540, -180}, {181, -179}, {180, 180}, {-180, -180}, {725, 5}};
  for (const auto& c : folds) EXPECT_EQ(chkin180(c.in), c.want) << c.in;

  vec3f z{{0, 3, 4}};
  // Starts at a nonzero value so that the check proves normal writes 0 on success, unlike dspace
  // further down.
  int32_t ierr = 5;
  normal(z, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(z[2], 0.8f, 1e-7);
  z = {};
  normal(z, ierr);
  EXPECT_EQ(ierr, -1);

  float ch, ph;
  equatorial_chi_phi({{0, 0, -2}}, ch, ph);
  EXPECT_EQ(ch, -90.0f);
  EXPECT_EQ(ph, 0.0f);
  equatorial_chi_phi({{0, 0, 0}}, ch, ph);
  EXPECT_EQ(ch, 90.0f);
  // Phi is the direction in the xy plane, atan2(1, 1) = 45. Chi is the elevation above it: the
  // in-plane length is sqrt(2), equal to z, which gives 45 again.
  equatorial_chi_phi({{1, 1, std::sqrt(2.0f)}}, ch, ph);
  EXPECT_NEAR(ph, 45.0f, 1e-5);
  EXPECT_NEAR(ch, 45.0f, 1e-5);

  float ds, th;
  get_dspacing_theta(1.0f, {{0.25f, 0, 0}}, ds, th, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ds, 4.0f);
  EXPECT_NEAR(th, asind_sp(0.125f), 1e-6);
  // A vector this short (d = 20000) counts as no reflection and gives code 1 with d set to 0. The
  // next call has sin(theta) = 3/2, out of reach, yet d = 1/3 is still returned and just theta is
  // zeroed.
  get_dspacing_theta(1.0f, {{0.00005f, 0, 0}}, ds, th, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ds, 0.0f);
  get_dspacing_theta(1.0f, {{3, 0, 0}}, ds, th, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_NEAR(ds, 1.0f / 3, 1e-7);
  EXPECT_EQ(th, 0.0f);

  // d-spacing from the cell parameters agrees with 1/sqrt(h GR h).
  ierr = 7;  // written on failure only
  dspace(1.0f, {{1, 0, 0}}, {4, 4, 4, 90, 90, 90}, ds, th, ierr);
  EXPECT_EQ(ierr, 7);
  EXPECT_NEAR(ds, 4.0f, 1e-5);
  const crystal c;
  const vec3f h{{1, -2, 3}};
  const std::array<float, 6> par = {c.cell.lengths[0], c.cell.lengths[1], c.cell.lengths[2],
                                    c.cell.angles[0],  c.cell.angles[1],  c.cell.angles[2]};
  dspace(wave, h, par, ds, th, ierr);
  EXPECT_NEAR(ds, 1.0f / std::sqrt(dot(h, c.cell.GR * h)), 1e-5);
  EXPECT_NEAR(th, asind_sp(wave / (2 * ds)), 1e-4);
  // Since success leaves ierr alone, it is cleared before each failing call so that the code seen
  // belongs to that call. Zero cell angles give a cell without volume, hence -1; the later
  // wavelength of 10 needs sin(theta) = 10/8, hence 2.
  ierr = 0;
  dspace(1.0f, {{1, 0, 0}}, {4, 4, 4, 0, 0, 0}, ds, th, ierr);
  EXPECT_EQ(ierr, -1);
  ierr = 0;
  dspace(10.0f, {{1, 0, 0}}, {4, 4, 4, 90, 90, 90}, ds, th, ierr);
  EXPECT_EQ(ierr, 2);
}

TEST(FourCircle, BisectingAnglesRebuildTheReflection) {
  float tth, om, ch, ph;
  int32_t ierr;
  angs_4c_bisecting(1.0f, {{0, 0, -0.2f}}, tth, om, ch, ph, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ph, 0.0f);
  EXPECT_EQ(ch, -90.0f);
  EXPECT_NEAR(om, asind_sp(0.1f), 1e-6);
  EXPECT_EQ(tth, 2 * om);
  angs_4c_bisecting(1.0f, {{0, 0, 0}}, tth, om, ch, ph, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(tth, 0.0f);
  EXPECT_EQ(ch, 0.0f);
  angs_4c_bisecting(1.0f, {{3, 0, 0}}, tth, om, ch, ph, ierr);
  EXPECT_EQ(ierr, 2);

  const crystal c;
  for (const vec3f& h : reflections(c)) {
    const vec3f z1 = c.ub * h;
    angs_4c_bisecting(wave, z1, tth, om, ch, ph, ierr);
    ASSERT_EQ(ierr, 0);
    vec3f back;
    z1frfc(wave, tth, om, ch, ph, back);
    ASSERT_LT(vdiff(back, z1), 2e-6) << h[0] << h[1] << h[2];
  }
}

class CalangTest : public ::testing::Test {
 protected:
  // Entry 0 holds the two-theta limits and entry 2 the chi limits. The fixture is built anew for
  // each test, so limits changed inside one test do not reach the next.
  void SetUp() override {
    current.current_instrm.ang_limits[0] = {-5.0f, 170.0f};
    current.current_instrm.ang_limits[2] = {-200.0f, 195.0f};
  }
  current_instrument_type current;
};

TEST_F(CalangTest, EveryGeometryCodeRebuildsTheReflection) {
  const crystal c;
  for (int geom = 1; geom <= 4; ++geom) {
    for (const vec3f& h : reflections(c)) {
      // The odd starting values for chi and phi show whether codes 1 to 4 really write them: if
      // left in place they would spoil the rebuilt vector.
      float tth, om, ch = 1234, ph = 1234;
      int32_t ierr;
      calang(current, h, tth, om, ch, ph, ierr, wave, &c.ub, geom);
      ASSERT_EQ(ierr, 0);
      ASSERT_LE(tth, 170.0f);
      vec3f back;
      z1frfc(wave, tth, om, ch, ph, back);
      ASSERT_LT(vdiff(back, c.ub * h), 3e-6) << "geom " << geom << " h " << h[0] << h[1] << h[2];
      if (geom == 2) {
        // Code 2 takes 180 minus the bisecting chi, so a positive z component gives a chi above
        // 90. For a negative one the result exceeds 180 and may be folded to a negative angle, so
        // no lower bound is checked.
        if ((c.ub * h)[2] > 0) {
          EXPECT_GT(ch, 90.0f);
        }
        EXPECT_LE(ch, 195.0f);
      }
    }
  }
}

TEST_F(CalangTest, ChiBeyond180AndOtherCodes) {
  // geom 2 with z1 = (cos 10, 0, -sin 10) d*: chi = 180 - (-10) = 190 once the
  // chi limit of 195 allows it (else -170).
  const mat3f ub = 0.3f * mat3f::identity();
  const vec3f h{{cosd_sp(10), 0, -sind_sp(10)}};
  float tth, om, ch, ph;
  int32_t ierr;
  calang(current, h, tth, om, ch, ph, ierr, 1.0f, &ub, 2);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(ch, 190.0f, 1e-4);
  current.current_instrm.ang_limits[2][1] = 170.0f;
  calang(current, h, tth, om, ch, ph, ierr, 1.0f, &ub, 2);
  EXPECT_NEAR(ch, -170.0f, 1e-4);

  ch = 11;
  ph = 22;
  // Code 5 sets two-theta and omega but leaves chi and phi as the caller had them. Here |z1| = 0.3
  // and the wavelength is 1, so sin(theta) = 0.15 and two-theta is about 17.25, which the 40
  // degree lower limit below then rejects.
  calang(current, h, tth, om, ch, ph, ierr, 1.0f, &ub, 5);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ch, 11.0f);
  EXPECT_EQ(ph, 22.0f);
  EXPECT_NEAR(om, asind_sp(0.15f), 1e-6);

  // Outside the two-theta limits: tth and om written, ierr 1.
  current.current_instrm.ang_limits[0] = {40.0f, 170.0f};
  calang(current, h, tth, om, ch, ph, ierr, 1.0f, &ub, 1);
  EXPECT_EQ(ierr, 1);
  EXPECT_NEAR(tth, 2 * asind_sp(0.15f), 1e-5);
  EXPECT_EQ(ch, 11.0f);

  // Defaults from the current orientation record.
  current.current_instrm.ang_limits[0] = {0.0f, 180.0f};
  current.current_orient.wave = 1.0f;
  current.current_orient.ub = ub;
  current.current_instrm.igeom = 1;
  calang(current, h, tth, om, ch, ph, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(ch, -10.0f, 1e-4);
  EXPECT_NEAR(ph, 0.0f, 1e-5);
}

TEST(NormalBeam, SettingsRebuildTheReflection) {
  const crystal c;
  int checked = 0;
  for (const vec3f& h : reflections(c)) {
    const vec3f z1 = c.ub * h;
    float ga, om, nu;
    int32_t ierr;
    get_angs_nb(wave, z1, ga, om, nu, ierr);
    // Omega alone must bring the reflection into position, and it turns about z without changing
    // the z component. Vectors too close to that axis never meet the condition, and -2 is the one
    // failure accepted here.
    if (ierr != 0) {
      EXPECT_EQ(ierr, -2) << h[0] << h[1] << h[2];
      continue;
    }
    vec3f back;
    z1frnb(wave, ga, om, nu, back);
    ASSERT_LT(vdiff(back, z1), 5e-6) << h[0] << h[1] << h[2];
    ++checked;

    // The same reflection carried by chi and phi first.
    const float ch = 25, ph = -40;
    // Turning by chi and phi first changes which reflections omega can reach, so a failure here is
    // passed over even though the plain normal-beam setting was found.
    get_gaomnu_frchiphi(wave, z1, ch, ph, ga, om, nu, ierr);
    if (ierr == 0) {
      z1frmd(wave, ch, ph, ga, om, nu, back);
      ASSERT_LT(vdiff(back, z1), 5e-6);
    }

    // Branch is both input and output: 0 is replaced by 1, the default. It must therefore be set
    // again before each call that wants another branch.
    int32_t branch = 0;
    float nb[6] = {9, 9, 9, 9, 9, 9};
    normal_beam_angles(wave, c.ub, h, branch, nb, ierr);
    EXPECT_EQ(branch, 1);
    if (ierr == 0) {
      z1frnb(wave, nb[0], nb[1], nb[2], back);
      ASSERT_LT(vdiff(back, z1), 5e-6) << h[0] << h[1] << h[2];
      EXPECT_EQ(nb[4], 0.0f);
      // The first three slots are gamma, omega and nu; the fourth is theta, which takes the sign
      // of the branch.
      EXPECT_NEAR(nb[3], 0.5f * (2 * asind_sp(0.5f * wave * std::sqrt(dot(z1, z1)))), 1e-4);
      float nbm[4];
      branch = -1;
      normal_beam_angles(wave, c.ub, h, branch, nbm, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_NEAR(nbm[0], -nb[0], 1e-4);
      EXPECT_NEAR(nbm[1], -nb[1], 1e-3);
      EXPECT_EQ(nbm[2], nb[2]);
      EXPECT_EQ(nbm[3], -nb[3]);
      // Branch -1 is the same setting seen with the horizontal axis x
      // reversed: it turns the mirror image (-x, y, z) of the reflection.
      z1frnb(wave, nbm[0], nbm[1], nbm[2], back);
      ASSERT_LT(vdiff(back, vec3f{{-z1[0], z1[1], z1[2]}}), 5e-6);
      // Zero offsets are added to gamma, omega and nu.
      branch = 1;
      const vec3f off{{0.5f, -1.0f, 0.25f}};
      normal_beam_angles(wave, c.ub, h, branch, nbm, ierr, &off);
      EXPECT_NEAR(nbm[1], nb[1] - 1.0f, 1e-4);
    }
  }
  // Unreachable reflections are skipped in the loop, so this lower bound keeps the test from
  // passing with hardly anything compared.
  EXPECT_GT(checked, 50);

  float ga, om, nu;
  int32_t ierr;
  get_angs_nb(1.0f, {{0, 0, 0.5f}}, ga, om, nu, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(ga, 0.0f);
  EXPECT_EQ(om, 0.0f);
  EXPECT_EQ(nu, 0.0f);
  float nb[4];
  int32_t branch = 1;
  normal_beam_angles(1.0f, mat3f::identity(), {{0, 0, 0}}, branch, nb, ierr);
  EXPECT_EQ(ierr, 4);
  normal_beam_angles(1.0f, mat3f::identity(), {{3, 0, 0}}, branch, nb, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(LiftingDetector, FixedNuRebuildsTheReflection) {
  const crystal c;
  int checked = 0;
  for (const vec3f& h : reflections(c)) {
    const vec3f z1 = c.ub * h;
    for (float nu : {-12.0f, 0.0f, 7.5f, 20.0f}) {
      float ch, ph, ga, om;
      int32_t ierr;
      fixdnu(wave, z1, nu, ch, ph, ga, om, ierr);
      if (ierr != 0) continue;
      vec3f back;
      z1frmd(wave, ch, ph, ga, om, nu, back);
      ASSERT_LT(vdiff(back, z1), 5e-6) << h[0] << h[1] << h[2] << " nu " << nu;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  // Detector straight up: only theta = 45 reaches it.
  float ch, ph, ga, om;
  int32_t ierr;
  // The detector direction obeys cos(2 theta) = cos(gamma) cos(nu), which is 0 at nu = 90. The
  // length 2 sin(45) gives two-theta = 90 and fits; 2 sin(30) gives 60, whose cosine of 0.5 no
  // gamma can match.
  const float d45 = 2 * sind_sp(45) / 1.0f;
  fixdnu(1.0f, {{d45, 0, 0}}, 90.0f, ch, ph, ga, om, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ga, 90.0f);
  EXPECT_EQ(om, 90.0f);
  fixdnu(1.0f, {{2 * sind_sp(30), 0, 0}}, 90.0f, ch, ph, ga, om, ierr);
  EXPECT_EQ(ierr, -1);
  EXPECT_EQ(ga, 0.0f);
}

TEST(FourCircleToNormalBeam, ConvertersInvertEachOther) {
  const crystal c;
  int checked = 0;
  for (const vec3f& h : reflections(c)) {
    const vec3f z1 = c.ub * h;
    float tth, om, ch, ph;
    int32_t ierr;
    angs_4c_bisecting(wave, z1, tth, om, ch, ph, ierr);
    std::array<float, 3> nb{};
    // Three normal-beam angles cannot carry four independent ones. The way back through snb4c
    // recovers the start because that start is the bisecting setting, with omega at half of
    // two-theta.
    s4cnb({tth, om, ch, ph}, nb, ierr);
    if (ierr != 0) continue;
    std::array<float, 4> fc{};
    snb4c(nb, fc);
    EXPECT_NEAR(fc[0], tth, 2e-3);
    EXPECT_NEAR(fc[1], om, 1e-3);
    EXPECT_NEAR(fc[2], ch, 2e-3);
    // The difference is folded before the comparison, so that 179.999 and -179.999 count as nearly
    // equal.
    EXPECT_NEAR(chkin180(fc[3] - ph), 0.0f, 2e-3);
    vec3f a, b;
    z1frnb(wave, nb[0], nb[1], nb[2], a);
    z1frfc(wave, tth, om, ch, ph, b);
    ASSERT_LT(vdiff(a, b), 5e-6) << h[0] << h[1] << h[2];
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

TEST(Azimuth, PsiRoundTripKeepsTheReflectionInPlace) {
  const crystal c;
  int checked = 0;
  for (const vec3f& h : reflections(c)) {
    const vec3f z1 = c.ub * h;
    float tth, om0, ch0, ph0;
    int32_t ierr;
    angs_4c_bisecting(wave, z1, tth, om0, ch0, ph0, ierr);
    vec3f z4_0;
    z4frz1(z1, om0, ch0, ph0, z4_0);
    for (float psi : {-150.0f, -60.0f, 0.0f, 35.0f, 120.0f, 179.0f}) {
      // The angles go in as the bisecting setting and come back turned by psi about the scattering
      // vector, so they are reset from om0, ch0 and ph0 for each psi.
      float om = om0, ch = ch0, ph = ph0;
      calc_om_chi_phi(h, z1, psi, c.ub, om, ch, ph, ierr);
      ASSERT_EQ(ierr, 0);
      // At chi = 0 or 180 the omega and phi axes lie along one line, so the split between the two
      // angles is not determined and the setting is left out.
      if (std::abs(ch) < 0.01f || std::abs(std::abs(ch) - 180.0f) < 0.01f) continue;
      vec3f z4;
      z4frz1(z1, om, ch, ph, z4);
      ASSERT_LT(vdiff(z4, z4_0), 5e-6) << "the reflection left its diffraction position";
      float back;
      calc_psi(h, z1, om, ch, ph, c.ub, back, ierr);
      ASSERT_EQ(ierr, 0);
      EXPECT_NEAR(chkin180(back - psi), 0.0f, 2e-3) << psi;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
  float om = 0, ch = 0, ph = 0, psi = 5;
  int32_t ierr;
  calc_om_chi_phi({{0, 0, 0}}, {{0, 0, 0}}, 10.0f, c.ub, om, ch, ph, ierr);
  EXPECT_EQ(ierr, -1);
  calc_psi({{0, 0, 0}}, {{0, 0, 0}}, 0, 0, 0, c.ub, psi, ierr);
  EXPECT_EQ(ierr, -1);
  // On failure calc_psi returns -1 and leaves the caller's psi as it was.
  EXPECT_EQ(psi, 5.0f);
}

}  // namespace
}  // namespace vorx

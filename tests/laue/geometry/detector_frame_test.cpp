// The detector frame: rotation matrix of the tilts in each order, the place
// of a flat detector, and the pixel <-> millimetre conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "laue/geometry/laue_instrument.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/geometry/geometry_calc.hpp"

using namespace tessaryne;

namespace {

// Gives a test its own filled instrument, so a field changed in one case cannot reach the next.
// Setting tilts, angles or distance on the copy does not by itself update rd and rod; the tests
// call calc_rd_rod after their changes for that.
laue_diffractometer_type default_instrument() {
  laue_diffractometer_type d;
  init_laue_instrm(d);
  return d;
}

void expect_near(const vorx::mat3f& a, const vorx::mat3f& b, float tol, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << what << " (" << i << "," << j << ")";
}

}  // namespace

TEST(DetectorFrame, EachOrderIsTheProductOfItsAxisRotations) {
  const float tx = 10.0f, ty = -20.0f, tz = 35.0f;
  // The wanted products below are multiplied from left to right in single precision and compared
  // exactly, so calc_rd_rod has to build its rotations in degrees and multiply them in the same
  // sequence. An equivalent formula that rounds differently fails here.
  const vorx::mat3f rx = vorx::matrix_rx(tx, "D"), ry = vorx::matrix_ry(ty, "D"), rz = vorx::matrix_rz(tz, "D");
  struct order_case {
    const char* order;
    vorx::mat3f want;
  };
  const order_case cases[] = {
      {"xyz", rx * ry * rz}, {"xzy", rx * rz * ry}, {"zxy", rz * rx * ry},
      {"zyx", rz * ry * rx}, {"yxz", ry * rx * rz}, {"yzx", ry * rz * rx},
      {"XZY", rx * rz * ry},  // wholly upper case is accepted too
  };
  for (const auto& c : cases) {
    auto d = default_instrument();
    d.tilt_x = tx;
    d.tilt_y = ty;
    d.tilt_z = tz;
    d.rot_order = c.order;
    calc_rd_rod(d);
    EXPECT_EQ(d.rd, c.want) << c.order;
  }
  // The orders really differ for these tilts.
  EXPECT_NE(rx * ry * rz, ry * rx * rz);
}

TEST(DetectorFrame, ZeroTiltsGiveTheIdentityInEveryOrder) {
  for (const char* order : {"xyz", "xzy", "zxy", "zyx", "yxz", "yzx"}) {
    auto d = default_instrument();
    d.rot_order = order;
    // The default instrument already holds the identity, so the matrix is cleared first; otherwise
    // a call that did nothing would pass.
    d.rd = vorx::mat3f{};
    calc_rd_rod(d);
    EXPECT_EQ(d.rd, vorx::mat3f::identity()) << order;
  }
}

TEST(DetectorFrame, QuarterTurnAboutX) {
  // Columns are the images of the axes: y goes to (0, 0, 1) and z to (0, -1, 0), which fixes the
  // sense of a positive tilt. The comparison has a tolerance because the cosine of 90 degrees need
  // not round to exactly 0.
  const auto want = vorx::mat3f::from_rows({{1, 0, 0}}, {{0, 0, -1}}, {{0, 1, 0}});
  for (const char* order : {"xyz", "zyx", "yxz"}) {
    auto d = default_instrument();
    d.tilt_x = 90.0f;
    d.rot_order = order;
    calc_rd_rod(d);
    expect_near(d.rd, want, 1e-6f, order);
  }
}

TEST(DetectorFrame, OtherOrderTextsKeepTheMatrix) {
  for (const char* order : {"xYz", "Xzy", "xxz", "abc", "xy", ""}) {
    auto d = default_instrument();
    d.tilt_x = 30.0f;
    d.rot_order = order;
    // These rows form no rotation, so a matrix recomputed from the 30 degree tilt, or reset to the
    // identity, would differ from them.
    d.rd = vorx::mat3f::from_rows({{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}});
    const auto before = d.rd;
    calc_rd_rod(d);
    EXPECT_EQ(d.rd, before) << '"' << order << '"';
  }
}

TEST(DetectorFrame, FlatDetectorStandsAtItsCentreAngles) {
  struct rod_case {
    float gamma_c, nu_c;
    vorx::vec3f rod;
  };
  // The centre lies at dist * (sin gamma cos nu, cos gamma cos nu, sin nu). For gamma 30 and nu 45
  // at 100 mm that is about (35.36, 61.24, 70.71).
  const rod_case cases[] = {
      {90.0f, 0.0f, {{100, 0, 0}}},
      {0.0f, 0.0f, {{0, 100, 0}}},  // straight down the beam
      {0.0f, 90.0f, {{0, 0, 100}}},
      {30.0f, 45.0f, {{float(100 * 0.5 * M_SQRT1_2), float(100 * std::sqrt(3.0) / 2 * M_SQRT1_2), float(100 * M_SQRT1_2)}}},
  };
  for (const auto& c : cases) {
    auto d = default_instrument();
    d.det_type = "Rec";
    d.dist = 100.0f;
    d.gamma_c = c.gamma_c;
    d.nu_c = c.nu_c;
    d.rod = {{5, 5, 5}};  // replaced
    calc_rd_rod(d);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.rod[k], c.rod[k], 1e-4f) << c.gamma_c << " " << c.nu_c << " " << k;
  }
  // Other kinds keep their displacement.
  for (const char* kind : {"Cyl", "Oct"}) {
    auto d = default_instrument();
    d.det_type = kind;
    // On a flat detector this angle would replace the displacement by (dist, 0, 0), so keeping {1,
    // 2, 3} shows that the kind decides.
    d.gamma_c = 90.0f;
    d.rod = {{1, 2, 3}};
    calc_rd_rod(d);
    EXPECT_EQ(d.rod, (vorx::vec3f{{1, 2, 3}})) << kind;
  }
}

TEST(DetectorFrame, PixelsToMillimetresOnTheDefaultInstrument) {
  const auto d = default_instrument();
  struct pix_case {
    float px, pz;
    double x, z;
  };
  // The pitch is 800/3999 mm across and 400/1999 mm up, from the origin pixel.
  const pix_case cases[] = {
      {2000, 1000, 0.0, 0.0},
      {1, 1, -1999.0 * 800 / 3999, -999.0 * 400 / 1999},
      {4000, 2000, 2000.0 * 800 / 3999, 1000.0 * 400 / 1999},
      {2001, 1001, 800.0 / 3999, 400.0 / 1999},
  };
  for (const auto& c : cases) {
    float x = 0, z = 0;
    // The distance is counted from the origin pixel, so pixel 1 gives (1 - 2000) * 800 / 3999 =
    // -399.900 mm but pixel 4000 gives +400.100 mm: the two edges are not symmetric.
    pix_to_mil(d, c.px, c.pz, x, z);
    EXPECT_NEAR(x, c.x, 1e-4) << c.px;
    EXPECT_NEAR(z, c.z, 1e-4) << c.pz;
  }
  float x = 0, z = 0;
  pix_to_mil(d, 1, 1, x, z);
  EXPECT_EQ(vorx::write_f(x, 9, 3), " -399.900");
  EXPECT_EQ(vorx::write_f(z, 9, 3), " -199.900");
  pix_to_mil(d, 2000, 1000, x, z);
  // Exact zero is required at the origin pixel, where the difference vanishes before the pitch can
  // bring in any rounding.
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(z, 0.0f);
}

TEST(DetectorFrame, MillimetresToPixelsInvertsTheConversion) {
  auto d = default_instrument();
  // An origin off the centre and between pixels shows that both directions use xo and zo rather
  // than half the pixel counts.
  d.xo = 1234.5f;
  d.zo = 17.25f;
  float px = 0, pz = 0;
  mil_to_pix(d, 0, 0, px, pz);
  EXPECT_EQ(px, d.xo);
  EXPECT_EQ(pz, d.zo);
  for (float p : {1.0f, 17.3f, 999.99f, 2000.0f, 3999.5f, 4000.0f}) {
    float x = 0, z = 0, bx = 0, bz = 0;
    pix_to_mil(d, p, p / 2, x, z);
    mil_to_pix(d, x, z, bx, bz);
    // The tolerance is relative to the full pixel count, 0.0016 pixel across and 0.0008 up, which
    // leaves room for a few single-precision roundings in the two conversions.
    EXPECT_NEAR(bx, p, 4000 * 4e-7f) << p;
    EXPECT_NEAR(bz, p / 2, 2000 * 4e-7f) << p;
  }
}

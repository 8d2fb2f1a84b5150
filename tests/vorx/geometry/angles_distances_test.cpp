// Angles, distances and their standard deviations. Sigmas are checked
// against first-order propagation by finite differences of the geometry
// itself (coordinates and cell parameters perturbed one at a time).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace vorx {
namespace {

constexpr double pi = 3.141592653589793;

TEST(AngleBetweenVectors, RealAndIntegerMembers) {
  struct real_case {
    vec3f u, v;
    float want;
    const char* why;
  };
  // For the parallel rows the cosine must be held within -1 to 1 before the arc cosine: 1.0000001
  // would give nan, and EXPECT_NEAR fails on nan.
  const real_case cases[] = {
      {{{1, 0, 0}}, {{0, 1, 0}}, 90.0f, "orthogonal"},
      {{{1, 1, 1}}, {{3, 3, 3}}, 0.0f, "parallel, cosine rounds to 1.0000001"},
      {{{1, 1, 1}}, {{-3, -3, -3}}, 180.0f, "opposite"},
      {{{1, 0, 0}}, {{1e-6f, 0, 0}}, 0.0f, "second vector shorter than 1e-5"},
      {{{0, 0, 0}}, {{1, 0, 0}}, 0.0f, "zero vector"},
      {{{1, 0, 0}}, {{1, 1, 0}}, 45.0f, "45 degrees"},
  };
  for (const auto& c : cases) EXPECT_NEAR(angle_uvr(c.u, c.v), c.want, 2e-5) << c.why;
  EXPECT_NEAR(angle_uvi(vec3i{{1, 0, 0}}, vec3i{{1, 1, 0}}), 45.0f, 2e-5);

  // Crystal axes of a hexagonal cell: a and b at 120 degrees in the direct
  // metric, a* and b* at 60 in the reciprocal one.
  cell_type hex;
  set_crystal_cell({{3, 3, 5}}, {{90, 90, 120}}, hex);
  EXPECT_NEAR(angle_uvi(vec3i{{1, 0, 0}}, vec3i{{0, 1, 0}}, hex.GD), 120.0f, 1e-4);
  EXPECT_NEAR(angle_uvr(vec3f{{1, 0, 0}}, vec3f{{0, 1, 0}}, hex.GR), 60.0f, 1e-4);
  // The metric angle equals the Cartesian angle of the same vectors.
  const vec3f u{{1, 2, -1}}, v{{0.5f, -1, 2}};
  // Both sides compute the same scalar product, since the direct metric is the orthogonalising
  // matrix's transpose times the matrix itself. The wider tolerance leaves room for
  // single-precision rounding along two different routes.
  EXPECT_NEAR(angle_uvr(u, v, hex.GD), angle_uvr(hex.Cr_Orth_cel * u, hex.Cr_Orth_cel * v), 1e-3);

  // Vectors of any common length; a mismatch gives 0.
  const float a4[] = {1, 0, 0, 0}, b4[] = {0, 0, 0, 2}, b3[] = {0, 1, 0};
  EXPECT_NEAR(angle_uvr(std::span<const float>(a4), std::span<const float>(b4)), 90.0f, 1e-5);
  EXPECT_EQ(angle_uvr(std::span<const float>(a4), std::span<const float>(b3)), 0.0f);
}

TEST(Reductions, AnglesAndCoordinates) {
  const float pif = static_cast<float>(pi);
  struct red_case {
    float in, want;
  };
  // Angles are in radians and whole turns are taken off or added: 3 pi/2 less 2 pi is -pi/2, 7
  // becomes about 0.717, and 0.5 is already in range and stays.
  const red_case angles[] = {
      {3 * pif / 2, -pif / 2}, {-3 * pif / 2, pif / 2}, {7.0f, static_cast<float>(7.0 - 2 * pi)}, {0.5f, 0.5f},
  };
  for (const auto& c : angles) EXPECT_NEAR(angle_modn(c.in), c.want, 2e-6) << c.in;
  // The 4-byte pi lies above pi and comes back near -pi.
  EXPECT_NEAR(angle_modn(pif), -pif, 2e-6);
  // Coordinates slightly below zero move into the cell, -0.25 to 0.75, but -10.5 is expected to
  // keep its sign and give -0.5. Whole numbers give 0, not 1.
  const red_case coords[] = {{-0.25f, 0.75f}, {1.5f, 0.5f}, {-10.5f, -0.5f}, {0.0f, 0.0f}, {3.0f, 0.0f}};
  for (const auto& c : coords) EXPECT_NEAR(coord_modn(c.in), c.want, 1e-6) << c.in;
  const float many[] = {-0.25f, 1.5f};
  const auto r = coord_modv(many);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0], 0.75f, 1e-6);
  // The same numbers read as radians: 1.5 lies within half a turn and stays, where as a coordinate
  // it became 0.5.
  const auto ra = angle_modv(many);
  EXPECT_NEAR(ra[1], 1.5f, 1e-6);
}

TEST(Dihedral, SignAndDegenerateBonds) {
  const vec3f ri{{1, 0, 0}}, rj{{0, 0, 0}}, rk{{0, 0, 1}}, rn{{0, 1, 1}};
  // Seen along the bond from rj to rk, rn lies a quarter turn clockwise from ri. The IUPAC
  // convention calls that +90; this function returns -90, and torsion_and_sigma gives +90 for the
  // same points further down.
  EXPECT_NEAR(angle_dihedral_ijkn(ri, rj, rk, rn), -90.0f, 1e-4);
  EXPECT_NEAR(angle_dihedral_ijkn(ri, rj, rk, vec3f{{0, -1, 1}}), 90.0f, 1e-4);
  // The absolute value is compared because 180 and -180 are the same angle, and rounding may
  // decide the sign.
  EXPECT_NEAR(std::abs(angle_dihedral_ijkn(ri, rj, rk, vec3f{{-1, 0, 1}})), 180.0f, 1e-4);
  // The first two vectors are parallel and span no plane, so there is no dihedral to measure and
  // exactly 0 comes back.
  EXPECT_EQ(angle_dihedral_uvw({{0, 0, 1}}, {{0, 0, 2}}, {{1, 0, 0}}), 0.0f);

  cell_type unit;
  // With unit axes at right angles, fractional and Cartesian coordinates are the same numbers, so
  // both functions can be given the same points.
  set_crystal_cell({{1, 1, 1}}, {{90, 90, 90}}, unit);
  float t, s;
  const vec3f zero{};
  torsion_and_sigma(unit, ri, rj, rk, rn, zero, zero, zero, zero, t, s);
  EXPECT_FALSE(err_geom);
  EXPECT_NEAR(t, 90.0f, 1e-4);
  EXPECT_EQ(s, 0.0f);
  // For any chain the two conventions differ in sign only.
  const vec3f a{{0.1f, 0.7f, 0.3f}}, b{{0.4f, 0.2f, 0.5f}}, c{{0.9f, 0.3f, 0.1f}}, d{{0.6f, 0.9f, 0.8f}};
  torsion_and_sigma(unit, a, b, c, d, zero, zero, zero, zero, t, s);
  EXPECT_NEAR(t, -angle_dihedral_ijkn(a, b, c, d), 2e-3);
}

TEST(Distances, FractionalCartesianSpherical) {
  cell_type cell;
  // No angle is 90 degrees, so the off-diagonal terms of the metric contribute to the distance and
  // have to be right.
  set_crystal_cell({{5, 7, 9}}, {{80, 100, 110}}, cell);
  const vec3f x0{{0.1f, 0.2f, 0.3f}}, x1{{0.6f, -0.3f, 0.8f}};
  // |x1 - x0|^2 = dx^T GD dx.
  const vec3f dx = x1 - x0;
  const float want = std::sqrt(dot(dx, cell.GD * dx));
  EXPECT_NEAR(distance_fr(x0, x1, cell), want, 1e-5);
  EXPECT_NEAR(distance_fr_dp(x0.as<double>(), x1.as<double>(), cell), want, 1e-5);

  struct sc_case {
    vec3f p1, p2;
    std::optional<std::string_view> code;
    float want;
  };
  // The code counts in either case and also as a word starting with the letter. The first four
  // rows use one pair of points: read as spherical, with angles in degrees, they are sqrt(2)
  // apart; with no code they are Cartesian and differ by 90 in the third coordinate; the unknown
  // code Q gives 0.
  const sc_case cases[] = {
      {{{1, 90, 0}}, {{1, 90, 90}}, "S", std::sqrt(2.0f)},
      {{{1, 90, 0}}, {{1, 90, 90}}, "spherical", std::sqrt(2.0f)},
      {{{1, 90, 0}}, {{1, 90, 90}}, "Q", 0.0f},
      {{{1, 90, 0}}, {{1, 90, 90}}, std::nullopt, 90.0f},
      {{{0, 0, 0}}, {{3, 4, 0}}, "c", 5.0f},
      {{{2, 0, 0}}, {{2, 180, 0}}, "s", 4.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(distance_sc(c.p1, c.p2, c.code), c.want, 1e-4) << (c.code ? *c.code : "-");
}

// Cr_Orth_cel and its derivatives by the six parameters (angles per radian),
// by central differences.
struct cell_fixture {
  vec3f len{{5.2f, 6.1f, 7.3f}}, ang{{84, 97, 106}};
  cell_type cell;
  // Entries 0 to 2 belong to the lengths a, b, c and 3 to 5 to the three angles, the order that
  // at() and the cell sigmas in the distance test also follow.
  std::array<mat3f, 6> deriv;
  cell_fixture() {
    set_crystal_cell(len, ang, cell, std::nullopt, vec3f{{0.002f, 0.003f, 0.004f}}, vec3f{{0.05f, 0.04f, 0.03f}});
    for (int k = 0; k < 6; ++k) {
      // The step is in angstrom for lengths and in degrees for angles. A much smaller one would
      // drown in rounding: floats between 4 and 8 lie about 4.8e-7 apart, and the angle step spans
      // only 3.5e-4 radians.
      const float h = k < 3 ? 1e-3f : 0.01f;
      mat3f p = at(k, h), m = at(k, -h);
      // The full width of the central difference, 2h. For an angle it is turned into radians, 0.02
      // degrees being 3.49e-4, so the derivative is per radian.
      const double step = k < 3 ? 2.0 * h : 2.0 * h * pi / 180.0;
      for (int e = 0; e < 9; ++e) deriv[k].a[e] = static_cast<float>((p.a[e] - static_cast<double>(m.a[e])) / step);
    }
  }
  // Rebuilds the cell with parameter k shifted by h and the other five unchanged. It passes no
  // sigmas, as only the matrix is wanted.
  mat3f at(int k, float h) const {
    vec3f l = len, a = ang;
    (k < 3 ? l[k] : a[k - 3]) += h;
    cell_type c;
    set_crystal_cell(l, a, c);
    return c.Cr_Orth_cel;
  }
};

TEST(Sigmas, DistanceMatchesFirstOrderPropagation) {
  const cell_fixture f;
  const vec3f x0{{0.12f, 0.31f, 0.07f}}, x1{{0.35f, 0.12f, 0.28f}};
  const vec3f s0{{0.001f, 0.002f, 0.0015f}}, s1{{0.0007f, 0.0012f, 0.0009f}};
  float d, s;
  distance_and_sigma(f.cell, f.deriv, x0, x1, s0, s1, d, s);
  EXPECT_NEAR(d, distance_fr(x0, x1, f.cell), 1e-6);
  double var = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double h = 1e-3;
    vec3d p = x1.as<double>(), m = x1.as<double>();
    p[i] += h;
    m[i] -= h;
    // The distance depends on x1 - x0 alone, so the slope for x0 is the negative of this one.
    // Squared they agree, and one g serves the variances of both atoms. The double-precision
    // distance keeps rounding out of the difference.
    const double g = (distance_fr_dp(x0.as<double>(), p, f.cell) - distance_fr_dp(x0.as<double>(), m, f.cell)) / (2 * h);
    var += g * g * (double(s0[i]) * s0[i] + double(s1[i]) * s1[i]);
  }
  // The angle sigmas were given in degrees and are converted here because the slopes below are per
  // radian.
  const double cs[6] = {0.002, 0.003, 0.004, 0.05 * pi / 180, 0.04 * pi / 180, 0.03 * pi / 180};
  for (int k = 0; k < 6; ++k) {
    const float h = k < 3 ? 1e-3f : 0.01f;
    const double step = k < 3 ? 2.0 * h : 2.0 * h * pi / 180.0;
    const vec3d dx = (x1 - x0).as<double>();
    // The fractional difference is held fixed while the cell changes, so the slope of the length
    // of matrix times dx is the cell's share alone.
    const vec3d a = f.at(k, h).as<double>() * dx, b = f.at(k, -h).as<double>() * dx;
    const double g = (std::sqrt(dot(a, a)) - std::sqrt(dot(b, b))) / step;
    var += g * g * cs[k] * cs[k];
  }
  EXPECT_NEAR(s, std::sqrt(var), 2e-3 * std::sqrt(var));

  const vec3f zero{};
  distance_and_sigma(f.cell, f.deriv, x0, x1, zero, zero, d, s);
  cell_type exact;
  // The same cell built without sigmas. With exact coordinates too, nothing contributes and the
  // result must be exactly 0, even though the derivatives passed are not zero.
  set_crystal_cell(f.len, f.ang, exact);
  distance_and_sigma(exact, f.deriv, x0, x1, zero, zero, d, s);
  EXPECT_EQ(s, 0.0f);
  // Coinciding atoms have no bond direction to differentiate along; distance and sigma are both
  // expected as 0 despite the position sigmas.
  distance_and_sigma(exact, f.deriv, x0, x0, s0, s1, d, s);
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(s, 0.0f);
}

TEST(Sigmas, BondAngle) {
  const cell_fixture f;
  const vec3f x1{{0.35f, 0.12f, 0.28f}}, x0{{0.12f, 0.31f, 0.07f}}, x2{{0.05f, 0.1f, 0.3f}};
  const vec3f s{{0.001f, 0.001f, 0.001f}};
  float a, sa;
  // The vertex x0 is the middle argument of the three.
  angle_and_sigma(f.cell, f.deriv, x1, x0, x2, s, s, s, a, sa);
  EXPECT_FALSE(err_geom);
  const vec3f u = f.cell.Cr_Orth_cel * (x1 - x0), v = f.cell.Cr_Orth_cel * (x2 - x0);
  EXPECT_NEAR(a, angle_uvr(u, v), 1e-3);
  EXPECT_GT(sa, 0.0f);

  // Right angle in a cubic cell of 10 with a sigma on x of the first atom
  // only: sigma = (180/pi) sqrt((0.01)^2 + (0.01)^2) from the distance
  // sigmas 0.01 (d1) and 0.01/sqrt 2 (d3).
  cell_type cubic;
  set_crystal_cell({{10, 10, 10}}, {{90, 90, 90}}, cubic);
  // Zero derivatives suit a cell without sigmas and leave only the atom positions to contribute.
  std::array<mat3f, 6> none{};
  const vec3f zero{};
  angle_and_sigma(cubic, none, {{0.1f, 0, 0}}, zero, {{0, 0.1f, 0}}, {{0.001f, 0, 0}}, zero, zero, a, sa);
  EXPECT_NEAR(a, 90.0f, 1e-4);
  // By the law of cosines, with d1 = d2 = 1 and d3 = sqrt(2) angstrom, the angle changes by 1
  // radian per angstrom of d1 and by sqrt(2) per angstrom of d3. Each term is then 0.01, and
  // adding them as independent gives 0.01414 radians, or 0.81 degrees.
  EXPECT_NEAR(sa, 180.0 / pi * std::sqrt(2.0) * 0.01, 1e-4);

  // Using x0 as first atom and vertex makes one bond length zero: the error is raised and both
  // results are set to 0, not left from the call before.
  angle_and_sigma(f.cell, f.deriv, x0, x0, x2, s, s, s, a, sa);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(err_geom_mess, "Some of the distances between atoms are zero! ");
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(sa, 0.0f);
  // The next call clears the pair itself.
  angle_and_sigma(f.cell, f.deriv, x1, x0, x2, s, s, s, a, sa);
  EXPECT_FALSE(err_geom);
}

TEST(Sigmas, TorsionMatchesIsotropicPropagation) {
  cell_type cubic;
  set_crystal_cell({{10, 10, 10}}, {{90, 90, 90}}, cubic);
  vec3f x[4] = {{{0.10f, 0.02f, 0.05f}}, {{0.2f, 0.1f, 0.1f}}, {{0.25f, 0.22f, 0.12f}}, {{0.33f, 0.27f, 0.21f}}};
  const vec3f sg[4] = {{{0.001f, 0.001f, 0.001f}}, {{0.002f, 0.002f, 0.002f}}, {{0.0015f, 0.0015f, 0.0015f}},
                       {{0.001f, 0.001f, 0.001f}}};
  float t, s;
  torsion_and_sigma(cubic, x[0], x[1], x[2], x[3], sg[0], sg[1], sg[2], sg[3], t, s);
  ASSERT_FALSE(err_geom);
  // Isotropic first-order propagation: sum over atoms of sigma^2 |grad|^2,
  // the gradient by central differences of the dihedral angle.
  auto tors = [&](const vec3f* p) {
    // The minus sign brings the dihedral to the sign convention of torsion_and_sigma. The points
    // are made Cartesian first because angle_dihedral_ijkn takes no cell.
    return -angle_dihedral_ijkn(cubic.Cr_Orth_cel * p[0], cubic.Cr_Orth_cel * p[1], cubic.Cr_Orth_cel * p[2],
                                cubic.Cr_Orth_cel * p[3]);
  };
  EXPECT_NEAR(t, tors(x), 1e-3);
  double var = 0.0;
  for (int k = 0; k < 4; ++k) {
    // One component stands for all three, since each atom's sigmas are equal; 0.002 of a 10
    // angstrom axis is 0.02 angstrom.
    const double sig = 10.0 * sg[k][0];  // Cartesian, angstrom
    for (int i = 0; i < 3; ++i) {
      const float h = 2e-4f;
      vec3f p[4] = {x[0], x[1], x[2], x[3]}, m[4] = {x[0], x[1], x[2], x[3]};
      p[k][i] += h;
      m[k][i] -= h;
      // The shift h is fractional, so the divisor is 2 x 10 x 0.0002 = 0.004 angstrom. The points
      // must keep the torsion clear of 180 degrees, where p and m could fall on either side and
      // differ by almost 360.
      const double g = (tors(p) - tors(m)) / (2 * 10.0 * h);  // degrees per angstrom
      var += sig * sig * g * g;
    }
  }
  EXPECT_NEAR(s, std::sqrt(var), 0.02 * std::sqrt(var));

  // Four atoms on one line define no planes, though all neighbours are apart, so this reaches the
  // torsion error and not the one for zero distances.
  const vec3f line[4] = {{{0, 0, 0}}, {{0, 0, 0.1f}}, {{0, 0, 0.2f}}, {{0, 0, 0.3f}}};
  torsion_and_sigma(cubic, line[0], line[1], line[2], line[3], sg[0], sg[1], sg[2], sg[3], t, s);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(err_geom_mess, "Problem in Torsion and Sigma routine!. Please check!");
  EXPECT_EQ(t, 0.0f);
  torsion_and_sigma(cubic, x[0], x[0], x[2], x[3], sg[0], sg[1], sg[2], sg[3], t, s);
  EXPECT_EQ(err_geom_mess, "Some of the distances between atoms are zero! ");
  EXPECT_EQ(s, 0.0f);
  // The last call left the error set; clearing this shared state keeps it from reaching tests that
  // run later in the same process.
  init_err_geom();
}

}  // namespace
}  // namespace vorx

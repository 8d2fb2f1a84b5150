// Products, determinants, inverses, rotations and coordinate conversions of
// vorx_math_3d.
#include <cmath>
#include <complex>
#include <random>

#include <gtest/gtest.h>

#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;
using cf = std::complex<float>;

// Checks the tolerance and error pair, then products, determinants, inverses, axis rotations and
// coordinate conversions, against hand-worked values, identities and round trips. The tolerance
// eps is shared state, and the conversion cases near an axis depend on its default, so the test
// that changes it has to restore it. Random inputs come from fixed seeds and repeat from run to
// run. In the round trips, the outputs of one conversion are the inputs of its inverse, and both
// must be given the same angle mode.
TEST(Math3dState, ToleranceAndPair) {
  EXPECT_EQ(eps, 1.0e-5f);
  // The setter stores the value as given, even a negative one.
  set_eps(-1.0f);
  EXPECT_EQ(eps, -1.0f);
  set_eps_default();
  EXPECT_EQ(eps, 1.0e-5f);
  err_math3d = true;
  err_math3d_mess = "x";
  init_err_math3d();
  EXPECT_FALSE(err_math3d);
  // The message may be empty or consist of blanks; in both cases the search finds nothing and
  // returns npos.
  EXPECT_EQ(err_math3d_mess.find_first_not_of(' '), std::string::npos);
}

TEST(Math3dProducts, CrossSkewTensor) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> d(-3, 3);
  for (int rep = 0; rep < 20; ++rep) {
    const vec3d v{{d(gen), d(gen), d(gen)}}, w{{d(gen), d(gen), d(gen)}};
    // The matrix built from v gives w x v, with v as the second factor. It is skew, so its
    // transpose changes the sign and gives v x w.
    const vec3d a = mat_cross_dp(v) * w, b = cross_product_dp(w, v);
    const vec3d c = transpose(mat_cross_dp(v)) * w, e = cross_product_dp(v, w);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(a[k], b[k], 1e-14);
      EXPECT_NEAR(c[k], e[k], 1e-14);
    }
    // The product is normal to both factors.
    EXPECT_NEAR(dot(b, v), 0.0, 1e-13);
    EXPECT_NEAR(dot(b, w), 0.0, 1e-13);
  }
  EXPECT_EQ(cross_product_in({{1, 0, 0}}, {{0, 1, 0}}), (vec3i{{0, 0, 1}}));
  EXPECT_EQ(cross_product_sp({{0, 1, 0}}, {{0, 0, 1}}), (vec3f{{1, 0, 0}}));
  // The first column is (1,0,0) x (1,2,3) = (0,-3,2), which fixes the sign convention.
  EXPECT_EQ(mat_cross_in({{1, 2, 3}}), mat3i::from_rows({{0, 3, -2}}, {{-3, 0, 1}}, {{2, -1, 0}}));
  // No conjugation: i e1 x i e2 = i^2 e3.
  const vec3cf ci = cross_product_cmpl_sp({{cf(0, 1), 0, 0}}, {{0, cf(0, 1), 0}});
  EXPECT_EQ(ci[2], cf(-1, 0));
  EXPECT_EQ(mat_cross_cmpl_dp({{0, 0, std::complex<double>(1, 2)}})(0, 1), std::complex<double>(1, 2));
  EXPECT_EQ(mat_cross_cmpl_sp({{0, 0, cf(1, 2)}})(1, 0), cf(-1, -2));
  const mat3i t = tensor_product_in({{1, 2, 3}}, {{4, 5, 6}});
  // Element (i,j) is u[i] * v[j] counted from zero: 2 * 6 = 12 here and 3 * 4 = 12 below. A
  // transposed result would hold 15 and 6 instead.
  EXPECT_EQ(t(1, 2), 12);  // u(2) v(3)
  EXPECT_EQ(t(2, 0), 12);  // u(3) v(1)
  // i * i = -1; conjugating one factor would give +1.
  EXPECT_EQ(tensor_product_cmpl_sp({{cf(0, 1), 0, 0}}, {{cf(0, 1), 0, 0}})(0, 0), cf(-1, 0));
  EXPECT_EQ(tensor_product_dp({{1, 0, 0}}, {{0, 2, 0}})(0, 1), 2.0);
  EXPECT_EQ(tensor_product_sp({{1, 0, 0}}, {{0, 2, 0}})(1, 0), 0.0f);
}

TEST(Math3dProducts, Determinants) {
  const mat3i m = mat3i::from_rows({{2, -1, 0}}, {{1, 3, 4}}, {{0, 5, -2}});
  // 2 (3 (-2) - 4 5) + 1 (1 (-2) - 0) = 2 (-26) - 2 = -54
  EXPECT_EQ(determ_a_i(m), -54);
  // All intermediate values are small integers, which floats hold exactly, so equality can be
  // asked for.
  EXPECT_EQ(determ_a_r(m.as<float>()), -54.0f);
  EXPECT_EQ(determ_v_i(m.column(0), m.column(1), m.column(2)), -54);
  std::mt19937 gen(8);
  std::uniform_real_distribution<float> d(-2, 2);
  for (int rep = 0; rep < 20; ++rep) {
    const vec3f a{{d(gen), d(gen), d(gen)}}, b{{d(gen), d(gen), d(gen)}}, c{{d(gen), d(gen), d(gen)}};
    EXPECT_NEAR(determ_v_r(a, b, c), determ_a_r(mat3f::from_columns(a, b, c)), 1e-5f);
  }
  EXPECT_EQ(determ_a_i(mat3i::identity()), 1);
}

TEST(Math3dProducts, Inverse) {
  const mat3d a = mat3d::from_rows({{2, 1, 0}}, {{-1, 3, 1}}, {{0.5, 0, 4}});
  // The determinant is 2 * 12 + 4.5 = 28.5, far from singular, so the product can be held to
  // 1e-15.
  const mat3d p = a * invert_dp(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p(i, j), i == j ? 1.0 : 0.0, 1e-15);
  mat3f tiny = mat3f::identity();
  tiny(0, 0) = tiny(1, 1) = tiny(2, 2) = 1.0e-10f;  // det 1e-30: still invertible
  const mat3f ti = invert_sp(tiny);
  // The adjugate element 1e-20 divided by the determinant 1e-30 gives 1e10. The margin of 1e4 is
  // one part in a million, as floats near 1e10 lie about 1000 apart.
  EXPECT_NEAR(ti(0, 0), 1.0e10f, 1.0e4f);
  mat3f zero_row = mat3f::from_rows({{1, 2, 3}}, {{0, 0, 0}}, {{4, 5, 7}});
  // A singular matrix yields the zero matrix as its result, so callers can recognise the failure
  // from the value.
  EXPECT_EQ(invert_sp(zero_row), mat3f{});
  EXPECT_EQ(invert_dp(mat3d{}), mat3d{});
  const mat3f b = mat3f::from_rows({{0, 0, 2}}, {{0, 4, 0}}, {{5, 0, 0}});
  // The inverse swaps the corners: the 2 at (0,2) becomes 0.5 at (2,0), and the 5 at (2,0) becomes
  // 0.2 at (0,2).
  EXPECT_EQ(invert_sp(b), mat3f::from_rows({{0, 0, 0.2f}}, {{0, 0.25f, 0}}, {{0.5f, 0, 0}}));
}

TEST(Math3dRotations, AboutTheAxes) {
  // 4-byte cos(90) is not zero.
  const vec3f z = rotate_oz({{1, 0, 0}}, 90.0f);
  // 6.12e-17 is the double-precision cosine of pi/2 rounded to float. A cosine taken of the float
  // pi/2 would be about -4.4e-8, so this equality fixes the precision used for the angle.
  EXPECT_EQ(z, (vec3f{{6.1232343e-17f, 1.0f, 0.0f}}));
  const vec3f x = rotate_ox({{0, 1, 0}}, 90.0f);
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_NEAR(x[1], 6.1e-17f, 1e-18f);
  EXPECT_EQ(x[2], 1.0f);
  const vec3f y = rotate_oy({{0, 0, 1}}, 90.0f);  // right-handed: z turns to x
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_NEAR(y[2], 0.0f, 1e-16f);
  const vec3f r = rotate_oz(rotate_ox({{0.3f, -0.4f, 1.2f}}, 33.0f), -71.0f);
  // The start vector has length sqrt(0.09 + 0.16 + 1.44) = 1.3.
  EXPECT_NEAR(std::sqrt(dot(r, r)), 1.3f, 1e-6f);  // lengths are kept
  // Length in a basis: a hexagonal-like basis with a = b = 2, gamma = 120.
  const mat3f basis = mat3f::from_columns({{2, 0, 0}}, {{-1, std::sqrt(3.0f), 0}}, {{0, 0, 5}});
  // The columns are the basis vectors, so (1,1,0) becomes (1, sqrt(3), 0) with length 2, and
  // (1,0,1) becomes (2,0,5) with length sqrt(29).
  EXPECT_NEAR(veclength(basis, {{1, 1, 0}}), 2.0f, 1e-6f);
  EXPECT_NEAR(veclength(basis, {{1, 0, 1}}), std::sqrt(29.0f), 1e-6f);
}

TEST(Math3dCoordinates, SphericalAndCylindrical) {
  struct scase { vec3f p; const char* mode; float r, theta, phi; const char* why; };
  // The azimuth is signed: a point on the negative y axis gives -90, not 270. On the z axis and at
  // the origin, where it is undefined, it is set to 0.
  const scase cs[] = {
      {{{0, 0, -2}}, "D", 2, 180, 0, "south pole"},
      {{{0, 0, 0}}, "D", 0, 0, 0, "origin"},
      {{{1.0e-6f, 1.0e-6f, 1}}, "D", 1, 0, 0, "theta below eps: no azimuth"},
      {{{1, 1, 0}}, "D", std::sqrt(2.0f), 90, 45, ""},
      {{{1, 1, 0}}, "degrees", std::sqrt(2.0f), 90, 45, "first character d"},
      {{{0, -3, 0}}, "d", 3, 90, -90, ""},
  };
  for (const auto& c : cs) {
    float r, t, ph;
    get_spheric_coord_sp(c.p, r, t, ph, c.mode);
    EXPECT_NEAR(r, c.r, 1e-6f) << c.why;
    EXPECT_NEAR(t, c.theta, 2e-5f) << c.why;
    EXPECT_NEAR(ph, c.phi, 2e-5f) << c.why;
  }
  float r, t, ph;
  // Only the first character of the mode counts, so this gives the same result as the call without
  // a mode below.
  get_spheric_coord_sp({{1, 1, 0}}, r, t, ph, " D");  // leading blank: radians
  EXPECT_NEAR(t, 1.5707964f, 1e-6f);
  EXPECT_NEAR(ph, 0.7853982f, 1e-6f);
  get_spheric_coord_sp({{1, 1, 0}}, r, t, ph);
  EXPECT_NEAR(ph, 0.7853982f, 1e-6f);
  double rd, td, pd;
  get_spheric_coord_dp({{0, 0, -2}}, rd, td, pd, "D");
  EXPECT_EQ(rd, 2.0);
  EXPECT_EQ(td, 180.0);
  EXPECT_EQ(pd, 0.0);

  // Round trips.
  vec3f back;
  get_spheric_coord_sp({{0.3f, -1.2f, 0.7f}}, r, t, ph, "D");
  get_cart_from_spher_sp(r, t, ph, back, "D");
  EXPECT_NEAR(back[0], 0.3f, 1e-6f);
  EXPECT_NEAR(back[1], -1.2f, 1e-6f);
  EXPECT_NEAR(back[2], 0.7f, 1e-6f);
  vec3d backd;
  get_spheric_coord_dp({{-0.3, 0.2, -0.9}}, rd, td, pd);
  get_cart_from_spher_dp(rd, td, pd, backd);
  EXPECT_NEAR(backd[0], -0.3, 1e-15);
  EXPECT_NEAR(backd[2], -0.9, 1e-15);

  float rho, phi, zeta;
  // x and y are both below eps, so the azimuth is 0 instead of -45 degrees, but rho keeps its true
  // value sqrt(2) * 5e-6.
  get_cylindr_coord_sp({{5.0e-6f, -5.0e-6f, 3}}, rho, phi, zeta);
  EXPECT_EQ(phi, 0.0f);
  EXPECT_NEAR(rho, 7.07e-6f, 1e-8f);
  EXPECT_EQ(zeta, 3.0f);
  get_cylindr_coord_sp({{-1, 1, 2}}, rho, phi, zeta, "D");
  // The quadrant is respected: the arctangent of y / x alone would give -45.
  EXPECT_NEAR(phi, 135.0f, 1e-5f);
  get_cart_from_cylin_sp(rho, phi, zeta, back, "D");
  EXPECT_NEAR(back[0], -1.0f, 1e-6f);
  EXPECT_NEAR(back[1], 1.0f, 1e-6f);
  EXPECT_EQ(back[2], 2.0f);
  // The outputs are rho, phi and zeta in this order, so pd receives the angle and td the height.
  get_cylindr_coord_dp({{0, -2, 1}}, rd, pd, td);
  EXPECT_NEAR(pd, -1.5707963267948966, 1e-15);
  get_cart_from_cylin_dp(rd, pd, td, backd);
  EXPECT_NEAR(backd[1], -2.0, 1e-15);
}

}  // namespace

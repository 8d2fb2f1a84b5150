// Degree trigonometry: precision steps, clamping and the quadrant rules of rtan.
#include <cmath>

#include <gtest/gtest.h>

#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;

TEST(DegreeTrig, SpecialAnglesAreNotSnapped) {
  struct dcase { double (*f)(double); double arg, want; };
  const dcase ds[] = {
      {sind_dp, 180.0, 1.2246467991473532e-16},
      {cosd_dp, 90.0, 6.123233995736766e-17},
      {sind_dp, 30.0, 0.49999999999999994},
      {tand_dp, 90.0, 1.633123935319537e16},
      {cosd_dp, 0.0, 1.0},
      {sind_dp, -90.0, -1.0},
  };
  // The comparison is exact on purpose: the double nearest pi is short of it by about 1.22e-16,
  // and the sine of 180 returns that remainder. A tolerance would also accept a snapped 0.
  for (const auto& c : ds) EXPECT_EQ(c.f(c.arg), c.want) << c.arg;
  // The 4-byte members narrow the 8-byte result once: sin(30) becomes exactly
  // 0.5 (a float computation of the radians would not give it).
  struct fcase { float (*f)(float); float arg, want; };
  const fcase fs[] = {
      {sind_sp, 30.0f, 0.5f},
      {sind_sp, 180.0f, static_cast<float>(1.2246467991473532e-16)},
      {cosd_sp, 90.0f, static_cast<float>(6.123233995736766e-17)},
      {tand_sp, 90.0f, static_cast<float>(1.633123935319537e16)},
      {cosd_sp, 60.0f, 0.5f},
  };
  for (const auto& c : fs) EXPECT_EQ(c.f(c.arg), c.want) << c.arg;
  // Floats near 1.6e16 lie 2^30, about 1.07e9, apart, so a tolerance of 1e9 still admits a single
  // float.
  EXPECT_NEAR(tand_sp(90.0f), 1.6331239e16f, 1e9f);
  EXPECT_EQ(sind_sp(1.0e6f), static_cast<float>(std::sin(1.0e6 * 0.017453292519943295)));  // no range reduction to 0..360 first
}

TEST(DegreeTrig, ArcFunctionsClampWithoutError) {
  err_mathgen = false;
  struct acase { float (*f)(float); float arg, want; };
  // 1.0000001f is the next float above 1, the kind of overshoot rounding leaves in a cosine;
  // std::acos would return NaN for it, whereas the clamped result is 0.
  const acase cs[] = {
      {acosd_sp, 1.0f, 0.0f},        {acosd_sp, -1.0f, 180.0f}, {acosd_sp, 1.0000001f, 0.0f},
      {acosd_sp, -1.5f, 180.0f},     {asind_sp, 2.0f, 90.0f},   {asind_sp, -2.0f, -90.0f},
      {asind_sp, 1.0f, 90.0f},       {acosd_sp, 0.0f, 90.0f},   {atand_sp, 1.0f, 45.0f},
  };
  for (const auto& c : cs) EXPECT_EQ(c.f(c.arg), c.want) << c.arg;
  EXPECT_FALSE(err_mathgen);
  EXPECT_NEAR(acosd_sp(0.5f), 60.0f, 1e-5f);
  EXPECT_NEAR(asind_sp(-0.5f), -30.0f, 1e-5f);
  // Clamping must not turn NaN into a limit: it comes out as NaN.
  EXPECT_TRUE(std::isnan(acosd_sp(NAN)));
  EXPECT_EQ(acosd_dp(1.5), 0.0);
  EXPECT_EQ(acosd_dp(-1.0000000001), 180.0);
  EXPECT_EQ(asind_dp(-3.0), -90.0);
  EXPECT_NEAR(acosd_dp(0.5), 60.0, 1e-12);
  EXPECT_NEAR(atand_dp(-1.0), -45.0, 1e-13);

  EXPECT_EQ(atan2d_sp(1.0f, -1.0f), 135.0f);
  EXPECT_EQ(atan2d_sp(-1.0f, -1.0f), -135.0f);
  EXPECT_EQ(atan2d_dp(1.0, -1.0), 135.0);
  EXPECT_EQ(atan2d_dp(0.0, -1.0), 180.0);
  EXPECT_EQ(atan2d_dp(-1.0, 0.0), -90.0);
}

TEST(DegreeTrig, AngleOfAPoint) {
  const double pi = 3.141592653589793;
  struct rcase { double y, x; bool deg; double want; const char* why; };
  // Several rows differ from std::atan2, which gives -pi for y = -0 with x = -1, and 135 degrees
  // for (1e-6, -1e-6) where 0 is wanted here. With only x negligible, the sign of y picks pi/2 or
  // -pi/2.
  const rcase cs[] = {
      {0.0, -1.0, false, pi, "negative x axis"},
      {-0.0, -1.0, false, pi, "y = -0 is not below 0"},
      {0.0, -1.0, true, 180.0, "degrees"},
      {0.5, 9.0e-6, false, pi / 2, "x below the tolerance"},
      {-0.5, 0.0, false, -pi / 2, ""},
      {1.0e-6, -1.0e-6, false, 0.0, "both below the tolerance"},
      {1.0e-6, -1.0e-6, true, 0.0, ""},
      {1.0, 1.0, true, 45.0, ""},
  };
  for (const auto& c : cs) {
    // The angle comes back through a reference, so a start value outside the possible results
    // exposes a branch that leaves it unwritten.
    double a = -99.0;
    rtan_dp(c.y, c.x, a, c.deg);
    EXPECT_DOUBLE_EQ(a, c.want) << c.y << " " << c.x << " " << c.why;
  }
  double a;
  rtan_dp(-0.5, -1.0, a);
  EXPECT_NEAR(a, std::atan2(-0.5, -1.0), 1e-15);
  // The third quadrant comes out negative, about -2.678, and not as the equivalent 3.605.
  EXPECT_LT(a, -2.677);
  rtan_dp(2.0, 1.0, a);  // |x| <= |y|: pi/2 - atan(x/y)
  EXPECT_NEAR(a, std::atan2(2.0, 1.0), 1e-15);

  float f = -99.0f;
  // The true angle is about 1.8e-5 below pi/2, which a float can resolve, so the exact check
  // proves that the tolerance on x was applied.
  rtan_sp(0.5f, 9.0e-6f, f);
  EXPECT_EQ(f, 1.5707964f);
  rtan_sp(0.0f, -1.0f, f);
  EXPECT_EQ(f, 3.1415927f);
  rtan_sp(0.0f, -1.0f, f, true);
  EXPECT_EQ(f, 180.0f);
  rtan_sp(-2.0f, -1.0f, f);
  EXPECT_NEAR(f, std::atan2(-2.0f, -1.0f), 3e-7f);
  rtan_sp(1.0e-6f, 1.0e-6f, f, true);
  EXPECT_EQ(f, 0.0f);
}

}  // namespace

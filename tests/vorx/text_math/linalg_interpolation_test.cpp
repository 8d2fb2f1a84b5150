// Splines, derivatives, linear interpolation, smoothing and points on a
// segment. The spline cases use y = x^3 on 0..4, whose spline second
// derivatives for each end condition were solved by hand (the tridiagonal
// system in exact fractions).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "vorx/text_math/interpolation.hpp"

namespace {

using namespace vorx;

const std::vector<float> xs = {0, 1, 2, 3, 4};
const std::vector<float> cubes = {0, 1, 8, 27, 64};

// The size check comes first because a failed ASSERT leaves the helper before got or want can be
// indexed out of range.
void expect_close(const std::vector<float>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "index " << i;
}

TEST(Spline, EndConditions) {
  std::vector<float> y2(5);
  // The slope of x^3 is 3x^2, so the ends are 0 and 48, and the spline reproduces the cubic with
  // second derivative 6x.
  spline(xs, cubes, 5, 0.0f, 48.0f, y2);  // the true end slopes: the cubic itself
  expect_close(y2, {0, 6, 12, 18, 24}, 2e-5);
  // A slope above 1.0e30 asks for a natural end, whose second derivative is zero. The interior
  // then satisfies, for example, 4 * 45/7 + 72/7 = 36.
  spline(xs, cubes, 5, 2.0e30f, 2.0e30f, y2);
  expect_close(y2, {0, 45.0 / 7, 72.0 / 7, 171.0 / 7, 0}, 2e-5);
  EXPECT_EQ(y2[0], 0.0f);
  EXPECT_EQ(y2[4], 0.0f);
  second_derivative(xs, cubes, 5, y2);
  expect_close(y2, {-27.0 / 7, 54.0 / 7, 9, 198.0 / 7, -99.0 / 7}, 2e-5);
  std::vector<float> same(5);
  // The slopes 1 and 37 are those of the chords over the first and last interval, 1 - 0 and 64 -
  // 27. The match shows that second_derivative clamps the ends to these chord slopes.
  spline(xs, cubes, 5, 1.0f, 37.0f, same);
  expect_close(same, {-27.0 / 7, 54.0 / 7, 9, 198.0 / 7, -99.0 / 7}, 2e-5);
  // Exactly 1.0e30 is still a slope: the first end is clamped, not natural.
  spline(xs, cubes, 5, 1.0e30f, 2.0e30f, y2);
  EXPECT_NE(y2[0], 0.0f);
  // Two points: all second derivatives vanish.
  std::vector<float> two(2, 9.0f);
  second_derivative(std::vector<float>{0, 1}, std::vector<float>{3, 5}, 2, two);
  EXPECT_EQ(two, (std::vector<float>{0, 0}));
}

TEST(Splint, InsideOutsideAndEqualAbscissae) {
  std::vector<float> y2(5);
  second_derivative(xs, cubes, 5, y2);
  struct sp_case {
    float x;
    double want;
  };
  // Outside the table the cubic of the end interval is continued. At x = -1 the weights are 2 and
  // -1, giving -1 + (8 - 2) * (-27/7) / 6 = -34/7.
  const sp_case cases[] = {{0.5f, 29.0 / 112}, {0, 0}, {1, 1}, {2, 8}, {3, 27}, {4, 64},
                           {-1, -34.0 / 7},    {5, 608.0 / 7}};
  for (const auto& c : cases) {
    float y = -1;
    splint(xs, cubes, y2, 5, c.x, y);
    EXPECT_NEAR(y, c.want, 4e-5) << c.x;
  }
  // With zero second derivatives the result is plain linear interpolation. At the doubled abscissa
  // 1 the search must avoid the interval of zero width, by which it would divide; the expected 2
  // is the start of the interval after it.
  const std::vector<float> xa = {0, 1, 1, 2}, ya = {0, 1, 2, 3}, zero(4, 0.0f);
  float y = 0;
  splint(xa, ya, zero, 4, 1.0f, y);
  EXPECT_EQ(y, 2.0f);
  splint(xa, ya, zero, 4, 0.9f, y);
  EXPECT_FLOAT_EQ(y, 0.9f);
}

TEST(FirstDerivative, CentredDifferencesOfTheSpline) {
  std::vector<float> y2(5), yp(5);
  second_derivative(xs, cubes, 5, y2);
  first_derivative(xs, cubes, 5, y2, yp);
  // The differences reach half an interval to each side: at x = 1 the spline at 1.5 minus the
  // spline at 0.5 is 179/56. At the ends one point lies outside the table, so the result 83/56 at
  // x = 0 differs from the spline's own end slope of 1.
  expect_close(yp, {83.0 / 56, 179.0 / 56, 82.0 / 7, 1649.0 / 56, 1973.0 / 56}, 4e-5);
}

TEST(LinearInterpolation, InsideAndBeyondTheTable) {
  struct li_case {
    float x0, want;
  };
  // Beyond the table the nearest interval is extended: 5 gives 64 + 37 = 101, and -1 follows the
  // first slope of 1.
  const li_case cases[] = {{-1, -1}, {0.5f, 0.5f}, {3.5f, 45.5f}, {4, 64}, {5, 101}, {2, 8}, {0, 0}};
  for (const auto& c : cases) {
    float y = -99;
    linear_interpolation(xs, cubes, c.x0, y);
    EXPECT_FLOAT_EQ(y, c.want) << c.x0;
  }
}

TEST(Smoothingvec, WeightsEndsAndOutputArray) {
  std::vector<float> y = {0, 0, 0, 16, 0, 0, 0, 0, 0, 0};
  const std::vector<float> orig = y;
  std::vector<float> ys(10, -1.0f);
  smoothingvec(y, 10, 1, ys);
  EXPECT_EQ(y, orig);
  // The single 16 exposes the weights: neighbours at distance 1, 2 and 3 count 10, 5 and 1, and
  // the point itself counts nothing, hence the 0 at index 3. The sum is divided by the weights
  // that fall inside the array: 16 * 10 / 32 = 5 at index 4, but 16 * 5 / 26 = 40/13 at index 1.
  expect_close(ys, {1, 40.0 / 13, 160.0 / 31, 0, 5, 2.5, 0.5, 0, 0, 0}, 1e-6);
  smoothingvec(y, 10, 1);
  EXPECT_EQ(y, ys);
  // Two passes into ys equal two passes in place.
  std::vector<float> twice = orig, ys2(10);
  smoothingvec(orig, 10, 2, ys2);
  smoothingvec(twice, 10, 2);
  EXPECT_EQ(ys2, twice);
  std::vector<float> flat(8, 3.0f);
  smoothingvec(flat, 8, 5);
  // Dividing by the weights present keeps a constant unchanged, also at the ends.
  expect_close(flat, std::vector<double>(8, 3.0), 1e-6);
  std::vector<float> untouched(10, -1.0f);
  // With zero passes the output array is not written, not even with a copy of the input.
  smoothingvec(orig, 10, 0, untouched);
  EXPECT_EQ(untouched, std::vector<float>(10, -1.0f));
}

TEST(PointsInLine2d, DiagonalHorizontalVerticalAndDegenerate) {
  dense_matrix<float> pts(2, 6, 9.0f);
  // The segment has length 5 and both ends count among the six points, so the step is 1 along it,
  // or (0.6, 0.8) per column.
  points_in_line2d({0, 0}, {3, 4}, 6, pts);
  const float want[6][2] = {{0, 0}, {0.6f, 0.8f}, {1.2f, 1.6f}, {1.8f, 2.4f}, {2.4f, 3.2f}, {3, 4}};
  for (int j = 0; j < 6; ++j) {
    EXPECT_NEAR(pts(0, j), want[j][0], 2e-6f) << j;
    EXPECT_NEAR(pts(1, j), want[j][1], 2e-6f) << j;
  }
  points_in_line2d({3, 4}, {0, 0}, 6, pts);
  for (int j = 0; j < 6; ++j) {
    EXPECT_NEAR(pts(0, j), want[5 - j][0], 2e-6f) << j;
    EXPECT_NEAR(pts(1, j), want[5 - j][1], 2e-6f) << j;
  }
  dense_matrix<float> h(2, 5);
  points_in_line2d({1, 2}, {5, 2}, 5, h);
  EXPECT_EQ(h, dense_matrix<float>::from_rows({{1, 2, 3, 4, 5}, {2, 2, 2, 2, 2}}));
  dense_matrix<float> v(2, 3);
  // A vertical segment has no finite slope, and this one also runs downwards, so y must fall from
  // 4 to 0 while x stays 1.
  points_in_line2d({1, 4}, {1, 0}, 3, v);
  EXPECT_EQ(v, dense_matrix<float>::from_rows({{1, 1, 1}, {4, 2, 0}}));
  for (int n : {2, 4}) {
    dense_matrix<float> z(2, n, 9.0f);
    // Ends only 0.00005 apart count as coincident. The result is then all zeros, not copies of the
    // point (1, 1), and the fill of 9 proves that the zeros were written.
    points_in_line2d({1, 1}, {1, 1.00005f}, n, z);
    EXPECT_EQ(z, dense_matrix<float>(2, n)) << n;
  }
}

}  // namespace

// Tolerance tests, comparisons, extremes, location and the small reductions of
// vorx_math_general.
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;
using cf = std::complex<float>;

// The tolerances and the error pair are globals, so the first two checks hold only if earlier
// tests in the same process restored them; this test puts both tolerances back before it ends.
TEST(MathGeneralState, InitialValuesAndSetters) {
  EXPECT_EQ(epss_val(), 1.0e-5f);
  EXPECT_EQ(ep_ss_val(), 1.0e-12);
  set_epsg_sp(1.0e-3f);
  set_epsg_dp(1.0e-6);
  EXPECT_EQ(epss, 1.0e-3f);
  // 1 - 5e-4 lies within the widened tolerance of 1e-3 here and outside the restored 1e-5 below,
  // which shows that zbelongn follows epss at run time.
  EXPECT_TRUE(zbelongn(1.0f - 5.0e-4f));
  set_epsg_default();
  EXPECT_EQ(epss, 1.0e-5f);
  EXPECT_EQ(ep_ss, 1.0e-6);  // the default restores epss only
  EXPECT_FALSE(zbelongn(1.0f - 5.0e-4f));
  set_epsg_dp(1.0e-12);
  err_mathgen = true;
  err_mathgen_mess = "x";
  init_err_mathgen();
  EXPECT_FALSE(err_mathgen);
  EXPECT_TRUE(err_mathgen_mess.find_first_not_of(' ') == std::string::npos);
}

TEST(MathGeneralTests, NegligibleAndIntegral) {
  EXPECT_TRUE(negligibler(epss));  // inclusive
  EXPECT_TRUE(negligibler(-epss));
  EXPECT_FALSE(negligibler(-2.0e-5f));
  EXPECT_TRUE(negligiblec(cf(3.0e-6f, 4.0e-6f)));
  EXPECT_FALSE(negligiblec(cf(0.0f, 2.0e-5f)));

  struct zcase { float x; bool want; };
  // A distance equal to epss still counts, as 1e-5 against 0 shows. 3e9 is a whole number but
  // exceeds 2147483647, so it is refused.
  const zcase zs[] = {{2.0f + 5.0e-6f, true}, {-3.0f - 1.0e-6f, true}, {2.5f, false}, {-2.5f, false},
                      {3.0e9f, false},  // beyond the 4-byte integer range
                      {-3.0e9f, false}, {NAN, false}, {0.0f, true}, {1.0e-5f, true}, {2.0e-5f, false}};
  for (const auto& c : zs) EXPECT_EQ(zbelongn(c.x), c.want) << c.x;
  EXPECT_TRUE(zbelongv(std::span<const float>()));
  EXPECT_TRUE(zbelongv(std::vector<float>{1, -2, 3.000001f}));
  EXPECT_FALSE(zbelongv(std::vector<float>{1, -2, 3.1f}));
  mat3f m = mat3f::identity();
  EXPECT_TRUE(zbelongm(m));
  m(2, 1) = 0.5f;  // any element, not only the diagonal
  EXPECT_FALSE(zbelongm(m));

  EXPECT_TRUE(zbelongn_dp(16777217.0));  // 2^24 + 1: no float holds it
  EXPECT_TRUE(zbelongn_dp(-4.0 + 1.0e-13));
  EXPECT_FALSE(zbelongn_dp(4.0 + 1.0e-10));
  EXPECT_FALSE(zbelongn_dp(3.0e9));
  EXPECT_TRUE(zbelongm_dp(mat3d::identity()));
  EXPECT_FALSE(zbelongv_dp(std::vector<double>{1.0, 1.0e-11}));
}

TEST(MathGeneralTests, Equality) {
  const std::vector<int32_t> a3{1, 2, 3}, a4{1, 2, 3, 4};
  // With n = 0 nothing is compared, and with n = 3 the extra element of a4 is ignored; the _ind
  // form takes the sizes into account as well.
  EXPECT_TRUE(equal_vector_i(a3, a4, 0));
  EXPECT_TRUE(equal_vector_i(a3, a4, 3));
  EXPECT_FALSE(equal_vector_ind(a3, a4));
  EXPECT_TRUE(equal_vector_ind(a3, a3));
  EXPECT_TRUE(equal_vector_r(std::vector<float>{1, 2}, std::vector<float>{1, 2 + 5.0e-6f}, 2));
  EXPECT_FALSE(equal_vector_r(std::vector<float>{1, 2}, std::vector<float>{1, 2 + 1.0e-4f}, 2));
  EXPECT_TRUE(equal_vector_rnd(std::vector<float>{1, 2}, std::vector<float>{1, 2 + 5.0e-6f}));

  // a 2x2, b 3x3 whose leading block equals a and the rest differs.
  const std::vector<int32_t> a{1, 2, 3, 4};
  // The second column starts at offset 2 in a and at offset 3 in b, so comparing the lists offset
  // by offset would set 3 against 9 and fail.
  const std::vector<int32_t> b{1, 2, 9, 3, 4, 9, 9, 9, 9};
  EXPECT_TRUE(equal_matrix_ind(a, 2, b, 3));
  EXPECT_FALSE(equal_matrix_ind(b, 3, a, 2));  // b larger than a: not comparable
  EXPECT_TRUE(equal_matrix_i(a, 2, b, 3, 2));
  // The same matrix stands on both sides, so only the block size of 4 against a dimension of 3 can
  // make this false.
  EXPECT_FALSE(equal_matrix_i(b, 3, b, 3, 4));  // block beyond the matrix
  mat3i p = mat3i::identity(), q = p;
  q(2, 2) = 5;
  EXPECT_TRUE(equal_matrix_i(p, q, 2));
  EXPECT_FALSE(equal_matrix_i(p, q, 3));
  EXPECT_FALSE(equal_matrix_ind(p, q));
  mat3f r = mat3f::identity(), s = r;
  s(0, 2) = 5.0e-6f;
  EXPECT_TRUE(equal_matrix_rnd(r, s));
  s(0, 2) = 5.0e-5f;
  EXPECT_FALSE(equal_matrix_r(r, s, 3));
}

TEST(MathGeneralTests, NullDiagonalCollinearLimits) {
  // A failed EXPECT does not end the test, so set_epsg_default below is still reached; a failing
  // ASSERT in between would leave epss at 1 for the tests that follow.
  set_epsg_sp(1.0f);  // the literal tolerances must not follow epss
  EXPECT_TRUE(is_null_vector_r(std::vector<float>{1.0e-6f, -1.0e-6f}));
  EXPECT_FALSE(is_null_vector_r(std::vector<float>{2.0e-5f}));
  EXPECT_FALSE(is_null_vector_dp(std::vector<double>{2.0e-8}));
  EXPECT_TRUE(is_null_vector_dp(std::vector<double>{1.0e-8}));
  set_epsg_default();
  EXPECT_TRUE(is_null_vector_i(std::span<const int32_t>()));
  EXPECT_FALSE(is_null_vector_i(std::vector<int32_t>{0, 1}));
  // 2 x 3 with columns (1,0), (0,2), (0,5): row 2, column 3 is off the diagonal.
  EXPECT_FALSE(is_diagonal_matrix_i(std::vector<int32_t>{1, 0, 0, 2, 0, 5}, 2));
  EXPECT_TRUE(is_diagonal_matrix_i(std::vector<int32_t>{1, 0, 0, 2, 0, 0}, 2));
  EXPECT_TRUE(is_diagonal_matrix_r(std::span<const float>(), 3));
  mat3d d = mat3d::identity();
  d(1, 0) = 5.0e-9;
  EXPECT_TRUE(is_diagonal_matrix_dp(d));
  d(1, 0) = 5.0e-8;
  EXPECT_FALSE(is_diagonal_matrix_dp(d));

  using vf = std::vector<float>;
  EXPECT_TRUE(co_linear_r(vf{1, 2, 3}, vf{2, 4, 6}, 3));
  // A zero facing a nonzero value rules out a common factor, even though the remaining pairs, 1
  // with 2 and 2 with 4, agree on one.
  EXPECT_FALSE(co_linear_r(vf{0, 1, 2}, vf{1, 2, 4}, 3));
  EXPECT_FALSE(co_linear_r(vf{1, 2, 3}, vf{2, 4, 6.1f}, 3));
  EXPECT_TRUE(co_linear_r(vf{1, 2, 3}, vf{2, 4, 6.1f}, 2));
  EXPECT_TRUE(co_linear_r(vf{0, 0}, vf{0, 0}, 2));
  EXPECT_FALSE(co_linear_r(vf{0, 0}, vf{0, 1}, 2));
  EXPECT_TRUE(co_linear_i(std::vector<int32_t>{2, 4, 0}, std::vector<int32_t>{1, 2, 0}, 3));
  EXPECT_FALSE(co_linear_i(std::vector<int32_t>{2, 4, 1}, std::vector<int32_t>{1, 2, 0}, 3));
  using vc = std::vector<cf>;
  EXPECT_TRUE(co_linear_c(vc{{1, 1}, {0, 2}}, vc{{1, 0}, {1, 1}}, 2));  // factor 1+i
  // (1+i)(-1+i) is -2, not 2i. The moduli stand in the ratio sqrt(2) in both pairs, so a
  // comparison by size alone would wrongly accept these vectors.
  EXPECT_FALSE(co_linear_c(vc{{1, 1}, {0, 2}}, vc{{1, 0}, {-1, 1}}, 2));

  // The limits hold lower and upper bound together, one component after another: 1 must lie in [1,
  // 1] and 3 in [-2, 3].
  EXPECT_TRUE(in_limits_sp(2, vf{1, 1, -2, 3}, vf{1, 3}));  // both bounds inclusive
  EXPECT_FALSE(in_limits_sp(2, vf{1, 1, -2, 3}, vf{1, 3.5f}));
  EXPECT_TRUE(in_limits_int(0, std::span<const int32_t>(), std::span<const int32_t>()));
  EXPECT_FALSE(in_limits_dp(1, std::vector<double>{0, 1}, std::vector<double>{-1e-300}));
}

TEST(MathGeneralTests, ExtremesAndLocate) {
  EXPECT_EQ(imaxloc_i(std::vector<int32_t>{3, 7, 7, 1}), 2);
  EXPECT_EQ(iminloc_sp(std::vector<float>{2.0f, -1.0f, -1.0f}), 2);
  // An empty span gives 1, the same answer as an extreme in first place, so the result alone does
  // not tell a caller that there was nothing to search.
  EXPECT_EQ(imaxloc_i(std::span<const int32_t>()), 1);
  EXPECT_EQ(iminloc_dp(std::span<const double>()), 1);
  EXPECT_EQ(imaxloc_dp(std::vector<double>{-INFINITY, -INFINITY}), 1);
  EXPECT_EQ(iminloc_i(std::vector<int32_t>{5, INT32_MIN, 0}), 2);
  EXPECT_EQ(imaxloc_sp(std::vector<float>{-3, -1, -2}), 2);

  const std::vector<float> t{1, 2, 3, 4};
  struct lcase { float x; int want; };
  // Positions count from 1. A value equal to an inner entry belongs to the interval below it, so 2
  // gives 1 while 2.5 gives 2. Values at or below the first entry give 1, and values at or above
  // the last give n, here 4.
  const lcase ls[] = {{0.5f, 1}, {1, 1}, {2, 1}, {2.5f, 2}, {3.5f, 3}, {4, 4}, {5, 4}};
  for (const auto& c : ls) {
    EXPECT_EQ(locate_r(t, 4, c.x), c.want) << c.x;
    EXPECT_EQ(locate_rb(t, c.x), c.want) << c.x;
  }
  const std::vector<int32_t> ti{10, 20, 30, 40, 50};
  EXPECT_EQ(locate_i(ti, 5, 35), 3);
  EXPECT_EQ(locate_ib(ti, 30), 2);
  EXPECT_EQ(locate_i(ti, 3, 45), 3);  // only the leading n entries count
  EXPECT_EQ(locate_rb(std::span<const float>(), 1.0f), 0);
}

TEST(MathGeneralTests, NormsAndTrace) {
  using vf = std::vector<float>;
  EXPECT_EQ(euclidean_norm(2, vf{3, 4}), 5.0f);
  // Squaring 1e30 overflows a float and squaring 1e-25 underflows to 0, so a plain float sum of
  // squares would fail these cases. Dividing by the scale first makes the tolerance a relative
  // one.
  EXPECT_NEAR(euclidean_norm(2, vf{1.0e30f, 1.0e30f}) / 1.0e30f, 1.4142136f, 1e-6f);
  EXPECT_NEAR(euclidean_norm(2, vf{1.0e-25f, 1.0e-25f}) / 1.0e-25f, 1.4142136f, 1e-6f);
  EXPECT_NEAR(euclidean_norm(3, vf{1.0e30f, 1.0f, 1.0e-25f}) / 1.0e30f, 1.0f, 1e-6f);
  EXPECT_NEAR(euclidean_norm(2, vf{1.0f, 1.0e-25f}), 1.0f, 1e-7f);
  EXPECT_EQ(euclidean_norm(0, vf{3, 4}), 0.0f);
  EXPECT_EQ(euclidean_norm(1, vf{3, 4}), 3.0f);
  EXPECT_EQ(euclidean_norm(2, vf{0, 0}), 0.0f);

  // g is deliberately not symmetric: scalar_r must pick g(0, 1) = 0.25 and scalar_i, with the unit
  // vectors exchanged, g(1, 0) = 0.5. Swapped indices would show up here.
  mat3f g;
  g(0, 0) = 4, g(1, 1) = 9, g(2, 2) = 16, g(0, 1) = 0.25f, g(1, 0) = 0.5f;
  EXPECT_EQ(norm_r(vf{1, 0, 0}, g), 2.0f);
  EXPECT_EQ(scalar_r(vf{1, 0, 0}, vf{0, 1, 0}, g), g(0, 1));
  EXPECT_EQ(norm_i(std::vector<int32_t>{0, 0, 1}, g), 4.0f);
  EXPECT_EQ(scalar_i(std::vector<int32_t>{0, 1, 0}, std::vector<int32_t>{1, 0, 0}, g), g(1, 0));
  // Sizes that do not fit, three components against a 2x2 metric, give a tiny positive marker
  // instead of 0, which a null vector could also produce.
  EXPECT_EQ(norm_i(std::vector<int32_t>{1, 2, 3}, vf{1, 0, 0, 1}), 1.1754944e-38f);
  EXPECT_EQ(scalar_r(vf{1, 2}, vf{1, 2, 3}, vf{1, 0, 0, 1}), 1.1754944e-38f);

  // Columns are stored one after another, so the diagonal is 1 and 2. Reading the list by rows
  // would add 1 and 1000 instead.
  EXPECT_EQ(trace_i(std::vector<int32_t>{1, 10, 100, 2, 1000, 10000}, 2), 3);  // 2 x 3
  EXPECT_EQ(trace_i(std::span<const int32_t>(), 0), 0);
  EXPECT_EQ(trace_r(mat3f::identity()), 3.0f);
  EXPECT_EQ(trace_c(std::vector<cf>{{1, 1}, {9, 9}, {9, 9}, {2, -3}}, 2), cf(3, -2));
}

}  // namespace

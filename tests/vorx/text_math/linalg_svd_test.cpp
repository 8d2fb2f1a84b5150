// Singular value decomposition, rank and linear dependence: the
// decomposition is checked by what it must satisfy (A = U diag(w) V^T, the
// orthogonality of U and V, w >= 0), the small cases by their exact factors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "linalg_support.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;
using linalg_test::distance_from_identity;
using linalg_test::max_diff;
using linalg_test::product;
using linalg_test::random_matrix;

// Empty fixture: it only lets the same body run for float and for double.
template <class T>
class SvdTyped : public ::testing::Test {};
using real_types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SvdTyped, real_types);

// The routine overwrites its input with U, so u starts as a copy and a stays as the reference. For
// an m x n input U is also m x n, w has n values and v is n x n, holding V and not its transpose.
TYPED_TEST(SvdTyped, RandomMatricesDecompose) {
  using T = TypeParam;
  const long double eps = std::numeric_limits<T>::epsilon();
  struct shape {
    int m, n;
  };
  for (const shape s : {shape{3, 3}, shape{5, 3}, shape{3, 5}, shape{12, 12}, shape{30, 17}, shape{50, 50}}) {
    SCOPED_TRACE(std::to_string(s.m) + " x " + std::to_string(s.n));
    const dense_matrix<T> a = random_matrix<T>(s.m, s.n, 11u * s.m + s.n);
    dense_matrix<T> u = a, v(s.n, s.n);
    std::vector<T> w(s.n);
    svdcmp(u, std::span<T>(w), v);
    ASSERT_FALSE(err_mathgen) << err_mathgen_mess;
    // For the 3 x 5 shape in float this is 50 * 5 * 1.19e-7, about 3.0e-5.
    const long double tol = 50.0L * std::max(s.m, s.n) * eps;
    for (T x : w) EXPECT_GE(x, T(0));
    dense_matrix<T> us = u;  // U diag(w)
    for (int j = 0; j < s.n; ++j)
      for (int i = 0; i < s.m; ++i) us(i, j) = u(i, j) * w[j];
    // The helper can transpose only its first operand, so V is transposed by hand for the product
    // U diag(w) V^T.
    dense_matrix<T> vt(s.n, s.n);
    for (int j = 0; j < s.n; ++j)
      for (int i = 0; i < s.n; ++i) vt(i, j) = v(j, i);
    EXPECT_LT((max_diff<long double, T>(product<T>(us, vt), a)), tol);
    EXPECT_LT(distance_from_identity(product<T>(v, v, true)), tol);
    // More than m orthonormal columns cannot exist in m dimensions, so the check on all of U
    // applies only when m >= n.
    if (s.m >= s.n) {
      EXPECT_LT(distance_from_identity(product<T>(u, u, true)), tol);
    } else {
      // With fewer rows than columns, n - m of the singular values vanish and
      // the columns of U that belong to the others are orthonormal.
      int zeros = 0;
      // Rounding leaves tiny values in place of exact zeros, so anything below the tolerance
      // counts as vanished. The 3 x 5 shape must give two.
      for (T x : w)
        if (x < tol) ++zeros;
      EXPECT_EQ(zeros, s.n - s.m);
    }
  }
}

TEST(Svdcmp, SmallCasesAndUnsortedValues) {
  struct svd_case {
    const char* what;
    dense_matrix<float> a;
    std::vector<float> w;
    dense_matrix<float> u, v;
  };
  // The factors fix the signs as well: for (2) the product is -1 * 2 * -1, for (-2) it is -1 * 2 *
  // 1, so w stays non-negative and the sign sits in u and v. No sorting takes place, so callers
  // may not take w[0] as the largest.
  const svd_case cases[] = {
      {"(2)", dense_matrix<float>(1, 1, 2.0f), {2.0f}, dense_matrix<float>(1, 1, -1.0f),
       dense_matrix<float>(1, 1, -1.0f)},
      {"(-2)", dense_matrix<float>(1, 1, -2.0f), {2.0f}, dense_matrix<float>(1, 1, -1.0f),
       dense_matrix<float>(1, 1, 1.0f)},
      {"diag(1, 3) stays in that order", dense_matrix<float>::from_rows({{1, 0}, {0, 3}}), {1.0f, 3.0f},
       dense_matrix<float>::from_rows({{-1, 0}, {0, -1}}), dense_matrix<float>::from_rows({{-1, 0}, {0, -1}})},
      {"zero 3 x 2", dense_matrix<float>(3, 2), {0.0f, 0.0f}, dense_matrix<float>::from_rows({{1, 0}, {0, 1}, {0, 0}}),
       dense_matrix<float>::identity(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dense_matrix<float> u = c.a, v(c.a.cols(), c.a.cols());
    std::vector<float> w(c.a.cols());
    svdcmp_sp(u, std::span<float>(w), v);
    EXPECT_FALSE(err_mathgen);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
  }
}

TEST(Svdcmp, DimensionCheckAndConvergenceFailure) {
  const dense_matrix<double> a = random_matrix<double>(3, 3, 5);
  dense_matrix<double> u = a, v(3, 3, 7.0);
  // One element more than the three columns of u, which trips the size check. The 7s show that
  // nothing is written before the check.
  std::vector<double> w(4, 7.0);
  svdcmp(u, std::span<double>(w), v);
  EXPECT_TRUE(err_mathgen);
  EXPECT_EQ(err_mathgen_mess, " => Physical dimensions of arguments in SVDcmp_dp are not compatible ");
  EXPECT_EQ(u, a);
  EXPECT_EQ(w, std::vector<double>(4, 7.0));
  dense_matrix<float> uf = random_matrix<float>(3, 3, 5), vf(4, 3);
  std::vector<float> wf(3);
  // Here v has a row too many. The element type selects the routine, which the sp in the message
  // confirms.
  svdcmp(uf, std::span<float>(wf), vf);
  EXPECT_EQ(err_mathgen_mess, " => Physical dimensions of arguments in SVDcmp_sp are not compatible ");

  // The next call starts with a clear pair.
  dense_matrix<double> v3(3, 3);
  std::vector<double> w3(3);
  // Can reuse u because the rejected call left it equal to a.
  svdcmp(u, std::span<double>(w3), v3);
  EXPECT_FALSE(err_mathgen);
  EXPECT_EQ(err_mathgen_mess, "");

  // NaN entries: no split is ever found; the search still stops at the first
  // element and the pass limit reports the failure.
  dense_matrix<double> bad = a;
  bad(1, 1) = std::numeric_limits<double>::quiet_NaN();
  svdcmp(bad, std::span<double>(w3), v3);
  EXPECT_TRUE(err_mathgen);
  EXPECT_EQ(err_mathgen_mess, " => SVDcmp_dp: convergence not reached ! ");
  int32_t r = 9;
  // The failure inside the decomposition passes through rank: the result is set to 0, replacing
  // the 9, and the message still names the routine that failed.
  rank(bad, 0.5, r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(err_mathgen_mess, " => SVDcmp_dp: convergence not reached ! ");
}

TEST(Rank, StrictAbsoluteTolerance) {
  // Singular values 3, 1 and 0 (an orthogonal change of basis of diag(3, 1, 0)).
  const double c = std::cos(0.3), s = std::sin(0.3);
  // The first two columns are orthogonal with lengths 3 and 1, and the third is zero, so these are
  // the singular values.
  dense_matrix<double> a = dense_matrix<double>::from_rows({{3 * c, -s, 0}, {3 * s, c, 0}, {0, 0, 0}});
  const dense_matrix<double> keep = a;
  struct rank_case {
    double tol;
    int32_t r;
  };
  // A value counts when it exceeds tol: 0.5 admits 3 and 1, 1.5 only 3, and -1.0 even the zero,
  // which gives the full 3.
  for (const rank_case rc : {rank_case{0.5, 2}, rank_case{1.0 - 1e-12, 2}, rank_case{1.5, 1}, rank_case{-1.0, 3}}) {
    int32_t r = -1;
    rank(a, rc.tol, r);
    EXPECT_EQ(r, rc.r) << rc.tol;
  }
  // The input must come through unchanged, although the decomposition itself works in place.
  EXPECT_EQ(a, keep);
  // A singular value exactly equal to tol is not counted.
  int32_t r = -1;
  rank(dense_matrix<double>::from_rows({{1, 0}, {0, 3}}), 1.0, r);
  EXPECT_EQ(r, 1);
  rank(dense_matrix<float>(3, 4), 0.0f, r);
  EXPECT_EQ(r, 0);
  // Without columns there are no singular values to count.
  rank(dense_matrix<double>(3, 0), 0.0, r);
  EXPECT_EQ(r, 0);
}

TEST(Pythag, NoOverflowAndZeros) {
  EXPECT_EQ(pythag(3.0f, 4.0f), 5.0f);
  EXPECT_EQ(pythag(0.0, 0.0), 0.0);
  // Squaring 1e200 directly would give 1e400, beyond the range of double, so the larger argument
  // has to be factored out first.
  EXPECT_NEAR(pythag(1e200, 1e200) / 1e200, std::sqrt(2.0), 1e-15);
  // These arguments are subnormal in float, and the expected result is exactly 0, not the true
  // length of about 1.4e-39.
  EXPECT_EQ(pythag_sp(1e-39f, 1e-39f), 0.0f);
  // Row i is the second vector scaled by element i of the first: 2 * {3, 4, 5} gives {6, 8, 10}.
  EXPECT_EQ(outerprod(std::vector<double>{1, 2}, std::vector<double>{3, 4, 5}),
            dense_matrix<double>::from_rows({{3, 4, 5}, {6, 8, 10}}));
}

TEST(LinearDependence, RowsColumnsAndComplex) {
  struct ld_case {
    const char* what;
    dense_matrix<float> b;
    int nb, mb;
    std::vector<float> a;
    bool info;
  };
  // An info of true means dependent. The length of a selects the reading of b: 3 against a 2 x 3
  // matrix compares it with the rows, 3 against a 3 x 1 matrix with the column. A square b of
  // order 3 plus one more vector makes four vectors in three dimensions, which are dependent
  // whatever their values.
  const ld_case cases[] = {
      {"nb = 0: the vector alone", dense_matrix<float>(1, 3), 0, 3, {1, 0, 0}, false},
      {"nb = 0, null vector", dense_matrix<float>(1, 3), 0, 3, {0, 0, 0}, true},
      {"nb = 0, norm below 1e-6", dense_matrix<float>(1, 3), 0, 3, {5e-7f, 0, 0}, true},
      {"square b: dependent at once", dense_matrix<float>::identity(3), 3, 3, {1, 1, 1}, true},
      {"rows, independent", dense_matrix<float>::from_rows({{1, 0, 0}, {0, 1, 0}}), 2, 3, {0, 0, 1}, false},
      {"rows, dependent", dense_matrix<float>::from_rows({{1, 0, 0}, {0, 1, 0}}), 2, 3, {1, 1, 0}, true},
      {"rows dependent among themselves", dense_matrix<float>::from_rows({{1, 0, 0}, {2, 0, 0}}), 2, 3, {0, 0, 1},
       true},
      {"third singular value 1e-7 not above tolerance", dense_matrix<float>::from_rows({{1, 0, 0}, {0, 1, 0}}), 2, 3,
       {0, 0, 1e-7f}, true},
      {"columns, independent", dense_matrix<float>::from_rows({{1}, {0}, {0}}), 3, 1, {0, 1, 0}, false},
      {"columns, dependent", dense_matrix<float>::from_rows({{1}, {0}, {0}}), 3, 1, {5, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at the opposite of the expected answer, so a call that leaves it alone fails.
    bool info = !c.info;
    linear_dependentr(c.a, static_cast<int>(c.a.size()), c.b, c.nb, c.mb, info);
    EXPECT_FALSE(err_mathgen) << err_mathgen_mess;
    EXPECT_EQ(info, c.info);
  }

  bool info = false;
  const std::vector<int32_t> ai = {0, 0, 3};
  linear_dependenti(ai, 3, dense_matrix<int32_t>::from_rows({{1, 0, 0}, {0, 1, 0}}), 2, 3, info);
  EXPECT_FALSE(info);

  using cf = std::complex<float>;
  const dense_matrix<cf> row = dense_matrix<cf>::from_rows({{cf(1, 0), cf(0, 1)}});
  // This is i * (1, i) = (i, -1), dependent only if complex factors are allowed. The vector (1,
  // -i) below is no multiple of the row: the ratios of the components are 1 and -1.
  const std::vector<cf> times_i = {cf(0, 1), cf(-1, 0)};
  linear_dependentc(times_i, 2, row, 1, 2, info);
  EXPECT_TRUE(info);
  const std::vector<cf> other = {cf(1, 0), cf(0, -1)};
  linear_dependentc(other, 2, row, 1, 2, info);
  EXPECT_FALSE(info);
  const dense_matrix<cf> col = dense_matrix<cf>::from_rows({{cf(1, 0)}, {cf(0, 1)}});
  linear_dependentc(other, 2, col, 2, 1, info);
  EXPECT_FALSE(info);
  linear_dependentc(times_i, 2, col, 2, 1, info);
  EXPECT_TRUE(info);
}

TEST(LinearDependence, Errors) {
  const std::vector<float> a = {1, 0, 0, 0};
  const dense_matrix<float> b = dense_matrix<float>::from_rows({{1, 0, 0}, {0, 1, 0}});
  bool info = false;
  // A vector of length 4 fits neither the 2 rows nor the 3 columns. Errors set info to true, so a
  // caller that ignores the error pair reads them as dependent.
  linear_dependentr(a, 4, b, 2, 3, info);
  EXPECT_TRUE(info);
  EXPECT_TRUE(err_mathgen);
  EXPECT_EQ(err_mathgen_mess, " Linear_DependentR: input dimension of vector incompatible with matrix");
  // Asks for 3 rows where b has only 2; the later call with length 5 exceeds the 4 elements of a.
  // Both give the message about declared sizes, not the one about a mismatched vector.
  linear_dependentr(a, 3, b, 3, 3, info);
  EXPECT_TRUE(info);
  EXPECT_EQ(err_mathgen_mess, " Linear_DependentR: Error in dimension of input matrix or vector");
  linear_dependentr(a, 5, b, 2, 3, info);
  EXPECT_EQ(err_mathgen_mess, " Linear_DependentR: Error in dimension of input matrix or vector");
  const std::vector<int32_t> ai = {1, 0};
  linear_dependenti(ai, 2, dense_matrix<int32_t>(2, 3), 3, 3, info);
  EXPECT_EQ(err_mathgen_mess, " Linear_DependentI: Error in dimension of input matrix or vector");
  const std::vector<std::complex<float>> ac = {{1, 0}};
  linear_dependentc(ac, 1, dense_matrix<std::complex<float>>(2, 3), 2, 3, info);
  EXPECT_EQ(err_mathgen_mess, " Linear_DependentC: input dimension of vector incompatible with matrix");
  // A clean call after a failed one clears the pair.
  linear_dependentr(std::vector<float>{0, 0, 1}, 3, b, 2, 3, info);
  EXPECT_FALSE(err_mathgen);
  EXPECT_FALSE(info);
}

}  // namespace

// Symmetric and Hermitian eigenproblems: eigenpairs checked by A v = lambda v
// and the orthonormality of the vectors on random matrices, plus the small
// cases whose results are known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "linalg_support.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;
using cf = std::complex<float>;
using linalg_test::random_hermitian;
using linalg_test::random_symmetric;

// Three independent properties are checked for each size: A v = lambda v row by row, descending
// order of the values, and orthonormal vectors. The first alone would pass for a zero vector or
// for two copies of the same vector; the orthonormality check rules both out.
TEST(DiagonalizeSymm, RandomMatricesGiveEigenpairs) {
  for (int n : {3, 4, 9, 20, 35, 50}) {
    SCOPED_TRACE(n);
    const dense_matrix<float> a = random_symmetric<float>(n, 500u + n);
    std::vector<float> val(n);
    dense_matrix<float> vec(n, n);
    diagonalize_symm(a, n, val, vec);
    ASSERT_FALSE(err_mathgen) << err_mathgen_mess;
    // The tolerance grows with the order because rounding errors add up over longer sums: 6e-6 for
    // n = 3 and 1e-4 for n = 50.
    const double tol = 2e-6 * n;
    for (int k = 0; k < n; ++k) {
      if (k > 0) {
        // Called without the trailing flag, the routine must return the values largest first.
        // Equal neighbours are allowed.
        EXPECT_GE(val[k - 1], val[k]);
      }
      for (int i = 0; i < n; ++i) {
        double av = 0;
        // Eigenvector k is column k of vec. The sum runs in double so that the error measured is
        // that of the float results and not of this check.
        for (int j = 0; j < n; ++j) av += double(a(i, j)) * vec(j, k);
        ASSERT_NEAR(av, double(val[k]) * vec(i, k), tol) << "pair " << k << " row " << i;
      }
    }
    EXPECT_LT(linalg_test::distance_from_identity(linalg_test::product<float>(vec, vec, true)), tol);
    // The values alone come out the same.
    std::vector<float> only(n);
    diagonalize_symm(a, n, only);
    EXPECT_FALSE(err_mathgen);
    // Compared within the tolerance, not bit for bit, so the two forms of the call may round
    // differently here.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(only[k], val[k], tol);
  }
}

TEST(DiagonalizeSymm, DiagonalAndSmallCases) {
  const dense_matrix<float> d = dense_matrix<float>::from_rows({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}});
  std::vector<float> val(3);
  dense_matrix<float> vec(3, 3);
  diagonalize_symm(d, 3, val, vec);
  // The values 1, 3, 2 sort to 3, 2, 1, so the unit vectors come out as columns in the order e2,
  // e3, e1. Written by rows, that is the matrix expected on the next line.
  EXPECT_EQ(val, (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(vec, dense_matrix<float>::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));
  // The trailing true turns the sorting off: the values stay in diagonal order 1, 3, 2, and the
  // vectors stay the identity.
  diagonalize_symm(d, 3, val, vec, true);
  EXPECT_EQ(val, (std::vector<float>{1, 3, 2}));
  EXPECT_EQ(vec, dense_matrix<float>::identity(3));

  std::vector<float> one(1);
  dense_matrix<float> v1(1, 1);
  diagonalize_symm(dense_matrix<float>(1, 1, -2.5f), 1, one, v1);
  EXPECT_EQ(one[0], -2.5f);
  // Even for order 1 the vector has to be written, with length 1 and a positive sign; the negative
  // sign belongs to the eigenvalue.
  EXPECT_EQ(v1(0, 0), 1.0f);

  // Eigenvalues of very different size: the iteration must still see the
  // zero off-diagonal as negligible, not run to its limit.
  const dense_matrix<float> spread = dense_matrix<float>::from_rows({{1, 0}, {0, 3e-8f}});
  std::vector<float> v2(2);
  diagonalize_symm(spread, 2, v2);
  EXPECT_FALSE(err_mathgen) << err_mathgen_mess;
  // Exact equality is fair because the matrix is already diagonal. In float, 1 + 3e-8 rounds to 1,
  // so the small value survives only if it is not mixed with the large one.
  EXPECT_EQ(v2, (std::vector<float>{1, 3e-8f}));
}

// Overwrites everything above the diagonal with large values (a(0, 1) becomes 99) and expects the
// same answer. Callers may therefore fill the lower triangle alone, and a change that read the
// upper one would show up here.
TEST(DiagonalizeSymm, OnlyTheLowerTriangleCounts) {
  dense_matrix<float> a = random_symmetric<float>(6, 77);
  std::vector<float> v1(6), v2(6);
  dense_matrix<float> e1(6, 6), e2(6, 6);
  diagonalize_symm(a, 6, v1, e1);
  for (int j = 1; j < 6; ++j)
    for (int i = 0; i < j; ++i) a(i, j) = 100.0f + i - j;
  diagonalize_symm(a, 6, v2, e2);
  // Bitwise equality is intended: if the upper triangle is not read, both calls do the same
  // arithmetic on the same numbers.
  EXPECT_EQ(v1, v2);
  EXPECT_EQ(e1, e2);
}

// On a dimension error the values are set to zero but the vectors keep what they held, so callers
// must look at err_mathgen before using either. The fills 5 and 9 make a written element
// distinguishable from an untouched one.
TEST(DiagonalizeSymm, DimensionErrorLeavesVectorsAlone) {
  std::vector<float> val(4, 5.0f);
  dense_matrix<float> vec(4, 4, 9.0f);
  diagonalize_symm(dense_matrix<float>(3, 3), 4, val, vec);
  EXPECT_TRUE(err_mathgen);
  // The whole text is compared, including the leading and trailing space, so rewording the message
  // breaks this test.
  EXPECT_EQ(err_mathgen_mess, " Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n ");
  EXPECT_EQ(val, std::vector<float>(4, 0.0f));
  EXPECT_EQ(vec, dense_matrix<float>(4, 4, 9.0f));
  dense_matrix<cf> cvec(4, 4, cf(9, 9));
  // Four rows but three columns: a matrix that is too small in one direction is refused as well.
  // The Hermitian message also has to replace the one left by the call above.
  diagonalize_herm(dense_matrix<cf>(4, 3), 4, val, cvec);
  EXPECT_EQ(err_mathgen_mess, " Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n ");
  EXPECT_EQ(cvec, dense_matrix<cf>(4, 4, cf(9, 9)));
}

TEST(Eigsrt, LastOfEqualValuesComesFirst) {
  std::vector<float> d = {2, 5, 5};
  dense_matrix<float> v = dense_matrix<float>::identity(3);
  // The order of the values cannot show which 5 was taken, but the columns can. Swapping positions
  // 0 and 2 gives columns e3, e2, e1; choosing the first 5 instead would give e2, e3, e1.
  eigsrt(d, v, 3, 1);
  EXPECT_EQ(d, (std::vector<float>{5, 5, 2}));
  // The third value (third column) moved to the front.
  EXPECT_EQ(v, dense_matrix<float>::from_rows({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
  d = {2, 5, 5};
  dense_matrix<float> w = dense_matrix<float>::identity(3);
  // With a last argument of 0 the values are still sorted but the matrix is not touched, so its
  // columns no longer match the values.
  eigsrt(d, w, 3, 0);
  EXPECT_EQ(d, (std::vector<float>{5, 5, 2}));
  EXPECT_EQ(w, dense_matrix<float>::identity(3));
}

TEST(TredTqli, ReductionPiecesAgreeWithTheDriver) {
  const int n = 8;
  const dense_matrix<float> a = random_symmetric<float>(n, 4242);
  // tred2 overwrites its matrix with the transformation Q, so it works on a copy and a stays
  // available for the product below.
  dense_matrix<float> q = a;
  std::vector<float> d(n), e(n);
  tred2(q, n, d, e);
  EXPECT_EQ(e[0], 0.0f);
  // Q^T A Q is tridiagonal with d on its diagonal and e below.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l) s += double(q(k, i)) * a(k, l) * q(l, j);
      // e[i] couples rows i - 1 and i, which is why e[0] has no partner and is zero. Both (2, 1)
      // and (1, 2) must therefore equal e[2], and anything further from the diagonal must vanish.
      const double want = i == j ? d[i] : (i == j + 1 ? e[i] : (j == i + 1 ? e[j] : 0.0));
      EXPECT_NEAR(s, want, 1e-5) << i << "," << j;
    }
  // This must follow tred2: it takes the d, e and Q left there and turns d into the eigenvalues.
  tqli2(d, e, n, q);
  EXPECT_FALSE(err_mathgen);
  std::vector<float> val(n);
  // The driver is asked for unsorted values because d is in the order in which tqli2 left it;
  // sorting one side would make the comparison below fail.
  diagonalize_symm(a, n, val, true);
  EXPECT_EQ(d, val);
}

// Shared by the Hermitian tests; a must be square and column k of vec must belong to val[k]. A
// failed ASSERT returns from this helper but not from the test that called it.
void check_hermitian_pairs(const dense_matrix<cf>& a, const std::vector<float>& val, const dense_matrix<cf>& vec,
                           double tol) {
  const int n = a.rows();
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) {
      std::complex<double> av = 0;
      for (int j = 0; j < n; ++j) av += std::complex<double>(a(i, j)) * std::complex<double>(vec(j, k));
      // The modulus bounds the real and imaginary errors together, so a wrong phase in one
      // component is caught too.
      ASSERT_LT(std::abs(av - double(val[k]) * std::complex<double>(vec(i, k))), tol) << "pair " << k << " row " << i;
    }
  // Z^H Z = I: n complex-independent eigenvectors.
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l) {
      std::complex<double> s = 0;
      // The first factor is conjugated, as the complex inner product requires. Without it the sum
      // for k == l would not be the squared length, and correct vectors would fail.
      for (int i = 0; i < n; ++i) s += std::conj(std::complex<double>(vec(i, k))) * std::complex<double>(vec(i, l));
      ASSERT_LT(std::abs(s - (k == l ? 1.0 : 0.0)), tol) << k << "," << l;
    }
}

TEST(DiagonalizeHerm, RandomMatricesGiveEigenpairs) {
  for (int n : {3, 6, 15, 30}) {
    SCOPED_TRACE(n);
    const dense_matrix<cf> a = random_hermitian(n, 900u + n);
    std::vector<float> val(n);
    dense_matrix<cf> vec(n, n);
    diagonalize_herm(a, n, val, vec);
    ASSERT_FALSE(err_mathgen) << err_mathgen_mess;
    for (int k = 1; k < n; ++k) EXPECT_GE(val[k - 1], val[k]);
    check_hermitian_pairs(a, val, vec, 4e-6 * n);
    std::vector<float> only(n);
    diagonalize_herm(a, n, only);
    // Unlike the symmetric test, this one demands identical values with and without vectors, so
    // both calls have to give the same rounding.
    EXPECT_EQ(only, val);
  }
}

TEST(DiagonalizeHerm, SmallAndRepeatedEigenvalues) {
  // The trace is 4 and the determinant is 4 - (i)(-i) = 3, which gives the eigenvalues 3 and 1.
  const dense_matrix<cf> a = dense_matrix<cf>::from_rows({{cf(2, 0), cf(0, 1)}, {cf(0, -1), cf(2, 0)}});
  std::vector<float> val(2);
  dense_matrix<cf> vec(2, 2);
  diagonalize_herm(a, 2, val, vec);
  EXPECT_NEAR(val[0], 3.0f, 1e-6f);
  EXPECT_NEAR(val[1], 1.0f, 1e-6f);
  check_hermitian_pairs(a, val, vec, 1e-6);

  // A repeated eigenvalue: its vectors must still span the whole eigenspace
  // (taking every other column of the real problem can pick u + iv twice).
  const dense_matrix<cf> id = dense_matrix<cf>::identity(3);
  std::vector<float> v3(3);
  dense_matrix<cf> z3(3, 3);
  diagonalize_herm(id, 3, v3, z3);
  EXPECT_EQ(v3, (std::vector<float>{1, 1, 1}));
  check_hermitian_pairs(id, v3, z3, 1e-6);

  // diag(2, 2, -1) rotated by a unitary matrix.
  const float c = std::sqrt(0.5f);
  dense_matrix<cf> u = dense_matrix<cf>::from_rows(
      {{cf(c, 0), cf(0, c), cf(0, 0)}, {cf(0, c), cf(c, 0), cf(0, 0)}, {cf(0, 0), cf(0, 0), cf(1, 0)}});
  // The repeated value 2 is placed first and last, so the sorted result 2, 2, -1 needs a real
  // reordering.
  const float dg[3] = {2, -1, 2};
  dense_matrix<cf> h(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) h(i, j) += u(i, k) * dg[k] * std::conj(u(j, k));
  diagonalize_herm(h, 3, v3, z3);
  EXPECT_NEAR(v3[0], 2.0f, 1e-6f);
  EXPECT_NEAR(v3[1], 2.0f, 1e-6f);
  EXPECT_NEAR(v3[2], -1.0f, 1e-6f);
  check_hermitian_pairs(h, v3, z3, 1e-5);

  // Without sorting each eigenvalue still appears once.
  const dense_matrix<cf> d13 = dense_matrix<cf>::from_rows({{cf(1, 0), cf(0, 0)}, {cf(0, 0), cf(3, 0)}});
  diagonalize_herm(d13, 2, val, true);
  // No order is promised without sorting, so the values are sorted here before comparing. A result
  // such as 1, 1 would still fail.
  std::sort(val.begin(), val.end());
  EXPECT_EQ(val, (std::vector<float>{1, 3}));
  diagonalize_herm(d13, 2, val, vec, true);
  // A copy is sorted because val must keep its pairing with the columns of vec for the last check.
  std::vector<float> sorted = val;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<float>{1, 3}));
  check_hermitian_pairs(d13, val, vec, 1e-6);
}

}  // namespace

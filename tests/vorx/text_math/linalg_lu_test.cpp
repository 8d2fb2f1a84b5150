// LU decomposition, back-substitution, inversion and determinants, checked
// by what the factors must satisfy and on the small cases whose factors are
// known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "linalg_support.hpp"
#include "vorx/text_math/linear_algebra.hpp"

namespace {

using namespace vorx;
using linalg_test::distance_from_identity;
using linalg_test::max_diff;
using linalg_test::product;
using linalg_test::random_matrix;

// Machine epsilon of T widened to double, so one tolerance formula serves both element types:
// about 1.2e-7 for float and 2.2e-16 for double.
template <class T>
struct eps_of {
  static constexpr double value = std::numeric_limits<T>::epsilon();
};

// P A with the exchanges of the record applied in order.
template <class T>
dense_matrix<T> exchanged(dense_matrix<T> a, const std::vector<int32_t>& indx) {
  // The record counts rows from 1, hence the - 1. Order matters because a row moved by one
  // exchange can be moved again by a later one. With {2, 2}, step j = 0 swaps rows 0 and 1 and
  // step j = 1 swaps row 1 with itself, so the net effect is a single swap.
  for (int j = 0; j < a.rows(); ++j)
    for (int k = 0; k < a.cols(); ++k) std::swap(a(j, k), a(indx[j] - 1, k));
  return a;
}

// Multiplies the two factors that share one square matrix: U on and above the diagonal, the
// multipliers of L below it, the unit diagonal of L implied. The sum runs in long double to keep
// the rounding of this check small beside that of the factorization.
template <class T>
dense_matrix<long double> l_times_u(const dense_matrix<T>& f) {
  const int n = f.rows();
  dense_matrix<long double> r(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      long double s = 0;
      // L is zero right of its diagonal and U below its own, so terms past min(i, j) vanish. Entry
      // (2, 1), for example, is f(2,0) * f(0,1) + f(2,1) * f(1,1).
      for (int k = 0; k <= std::min(i, j); ++k) s += (k == i ? 1.0L : static_cast<long double>(f(i, k))) * f(k, j);
      r(i, j) = s;
    }
  return r;
}

template <class T>
class LuTyped : public ::testing::Test {};
using real_types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(LuTyped, real_types);

// One factorization supplies f, d and indx, and all later steps reuse them: the solve, the
// unit-vector solves and the pivot product. The input a stays const because the residuals need the
// unfactored matrix.
TYPED_TEST(LuTyped, FactorsRebuildTheExchangedMatrixAndSolve) {
  using T = TypeParam;
  for (int n : {3, 4, 7, 16, 33, 50}) {
    SCOPED_TRACE(n);
    const dense_matrix<T> a = random_matrix<T>(n, n, 100u + n);
    dense_matrix<T> f = a;
    std::vector<int32_t> indx(n);
    T d;
    // Starts as true so that the assertion below also proves that lu_decomp wrote the flag.
    bool singular = true;
    lu_decomp(f, d, singular, indx);
    ASSERT_FALSE(singular);
    // The bound grows with the order: for n = 50 in float it is 20 * 50 * 1.19e-7, about 1.2e-4.
    const long double tol = 20.0L * n * eps_of<T>::value;
    EXPECT_LT((max_diff<long double, T>(l_times_u(f), exchanged(a, indx))), tol);
    // Parity: the sign of the permutation the exchanges make.
    int sign = 1;
    // An entry equal to its own row number means no swap took place; each other entry flips the
    // sign once.
    for (int j = 0; j < n; ++j)
      if (indx[j] != j + 1) sign = -sign;
    EXPECT_EQ(d, T(sign));

    // A x = b for a known x.
    std::vector<T> x(n), b(n, T(0));
    // The solution repeats -2, -1, 0, 1, 2, values that both element types hold exactly.
    for (int i = 0; i < n; ++i) x[i] = T(i % 5) - T(2);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) b[i] += a(i, j) * x[j];
    // The right-hand side goes in with its rows in the order of a, since indx tells the routine
    // which exchanges to apply, and the solution replaces it in b.
    lu_backsub(f, indx, std::span<T>(b));
    long double err = 0;
    for (int i = 0; i < n; ++i) err = std::max(err, std::abs(static_cast<long double>(b[i]) - x[i]));
    // Looser than the bound on the factors, because an error in the solution also grows with the
    // condition of the matrix, and b was itself rounded when it was formed in T.
    EXPECT_LT(err, 1.0e3L * n * eps_of<T>::value);

    // The inverse, and the inverse in place in the same storage.
    dense_matrix<T> inv(n, n);
    std::vector<int32_t> perm(n);
    invert_matrix(a, inv, singular, perm);
    ASSERT_FALSE(singular);
    // The inversion must choose the same pivot rows as the plain decomposition; the column
    // comparison further down relies on that.
    EXPECT_EQ(perm, indx);
    EXPECT_LT(distance_from_identity(product<T>(a, inv)), 1.0e3L * n * eps_of<T>::value);
    dense_matrix<T> same = a;
    // Source and result are the same object here, so the routine may not read a after it has begun
    // to write the inverse. The comparison asks for equality, not closeness.
    invert_matrix(same, same, singular);
    EXPECT_FALSE(singular);
    EXPECT_EQ(same, inv);

    // Each column of the inverse carries exactly the bits of a single
    // back-substitution of the unit vector.
    for (int c = 0; c < n; c += 5) {
      std::vector<T> e(n, T(0));
      e[c] = T(1);
      lu_backsub(f, indx, std::span<T>(e));
      for (int i = 0; i < n; ++i) ASSERT_EQ(e[i], inv(i, c)) << "column " << c << " row " << i;
    }

    // The determinant against the product of the pivots.
    T det;
    determinant(a, n, det);
    // The product starts from the parity because the pivots give the determinant of the exchanged
    // matrix, and each exchange negates it. L contributes a factor of 1 through its unit diagonal.
    long double prod = sign;
    for (int i = 0; i < n; ++i) prod *= f(i, i);
    // Dividing makes the bound relative, so it holds whatever the size of the determinant at each
    // order.
    EXPECT_NEAR(static_cast<long double>(det) / prod, 1.0L, 100.0L * n * eps_of<T>::value);
  }
}

TEST(LuDecomp, ExchangeRecordParityAndTies) {
  struct lu_case {
    const char* what;
    dense_matrix<double> a;
    std::vector<int32_t> indx;
    double d;
  };
  // In the swap matrix the first column takes its pivot from row 2, after which row 2 stays put,
  // so the record reads {2, 2} where a permutation would read {2, 1}. In the second case both
  // candidates for the first pivot are 1 in rows whose largest entry is 1, and the tie leaves row
  // 1 in place.
  const lu_case cases[] = {
      {"swap matrix: a sequence of exchanges, not a permutation", dense_matrix<double>::from_rows({{0, 1}, {1, 0}}),
       {2, 2}, -1.0},
      {"equal scaled magnitudes keep the upper row", dense_matrix<double>::from_rows({{1, 0}, {1, 1}}), {1, 2}, 1.0},
      {"identity", dense_matrix<double>::identity(4), {1, 2, 3, 4}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dense_matrix<double> f = c.a;
    // Row numbers start at 1, so a 0 left in the record would show an entry that was not written.
    std::vector<int32_t> indx(c.a.rows(), 0);
    double d = 0;
    bool singular = true;
    lu_decomp(f, d, singular, indx);
    EXPECT_FALSE(singular);
    EXPECT_EQ(indx, c.indx);
    EXPECT_EQ(d, c.d);
  }
}

TEST(LuDecomp, SmallRowsAndPivots) {
  // A zero row: immediate return, matrix untouched, record the identity.
  dense_matrix<float> z = dense_matrix<float>::from_rows({{1, 2, 3}, {0, 0, 0}, {4, 5, 7}});
  dense_matrix<float> f = z;
  // The 9s and the zero in d are values the routine must replace even when it returns early.
  std::vector<int32_t> indx(3, 9);
  float d = 0;
  bool singular = false;
  lu_decomp(f, d, singular, indx);
  EXPECT_TRUE(singular);
  EXPECT_EQ(f, z);
  EXPECT_EQ(indx, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(d, 1.0f);

  // A negative pivot below the tolerance becomes +t, not -t.
  dense_matrix<float> g = dense_matrix<float>::from_rows({{1, 1}, {1, 1 - 5.0e-8f}});
  // In float, 1 - 5.0e-8f rounds to the neighbour just below 1, so eliminating the first column
  // leaves about -6.0e-8 as second pivot. Its magnitude is under 1.0e-7, which triggers the
  // replacement. The record is left out of this call.
  lu_decomp(g, d, singular);
  EXPECT_TRUE(singular);
  EXPECT_EQ(g(1, 1), 1.0e-7f);

  // n = 0.
  dense_matrix<double> e;
  double dd = 0;
  singular = true;
  // Without rows there is nothing to exchange and no pivot to fail, so the parity is 1. Both
  // outputs start at the opposite values.
  lu_decomp(e, dd, singular);
  EXPECT_FALSE(singular);
  EXPECT_EQ(dd, 1.0);
}

TEST(LuBacksub, LeadingZerosAndZeroRightHandSide) {
  dense_matrix<double> a = dense_matrix<double>::from_rows({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
  dense_matrix<double> f = a;
  std::vector<int32_t> indx(3);
  double d;
  bool singular;
  lu_decomp(f, d, singular, indx);
  std::vector<double> b = {0, 0, 0};
  lu_backsub(f, indx, std::span<double>(b));
  EXPECT_EQ(b, (std::vector<double>{0, 0, 0}));
  // Right-hand side with its first two components zero: solution checked by
  // multiplying back.
  b = {0, 0, 5};
  // The exact solution is (5/18, -5/9, 25/18): zeros at the head of the right-hand side must not
  // turn into zeros in the solution.
  lu_backsub(f, indx, std::span<double>(b));
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    // Multiplies with a, since f now holds the factors.
    for (int j = 0; j < 3; ++j) s += a(i, j) * b[j];
    EXPECT_NEAR(s, i == 2 ? 5.0 : 0.0, 1e-14);
  }
}

TEST(InvertMatrix, SingularCasesHandBackTheCopy) {
  bool singular = false;
  std::vector<int32_t> perm(2, 0);
  // Second pivot 0: the factors with +1.0e-7 in its place.
  dense_matrix<float> ones = dense_matrix<float>::from_rows({{1, 1}, {1, 1}});
  dense_matrix<float> b(2, 2);
  // The multiplier is 1 and the second pivot is 1 - 1 * 1 = 0. The result matrix then holds the
  // packed factors and not an inverse, so callers must look at the flag before using it.
  invert_matrix(ones, b, singular, perm);
  EXPECT_TRUE(singular);
  EXPECT_EQ(b, dense_matrix<float>::from_rows({{1, 1}, {1, 1.0e-7f}}));
  EXPECT_EQ(perm, (std::vector<int32_t>{1, 2}));

  // Every pivot passes, but the determinant 1e-40 is below 1e-36.
  dense_matrix<float> small(10, 10);
  for (int i = 0; i < 10; ++i) small(i, i) = 1.0e-4f;
  // Filled with 7 so that the comparison proves the factors were stored. A diagonal matrix is its
  // own packed factorization, hence the expected equality with small.
  dense_matrix<float> bs(10, 10, 7.0f);
  invert_matrix(small, bs, singular);
  EXPECT_TRUE(singular);
  EXPECT_EQ(bs, small);

  // A zero row: b = a unchanged, perm the identity.
  dense_matrix<double> zr = dense_matrix<double>::from_rows({{0, 0}, {3, 4}});
  dense_matrix<double> bz(2, 2);
  std::vector<int32_t> pz(2, 0);
  invert_matrix(zr, bz, singular, pz);
  EXPECT_TRUE(singular);
  EXPECT_EQ(bz, zr);
  EXPECT_EQ(pz, (std::vector<int32_t>{1, 2}));

  // The swap matrix is its own inverse; the identity of order 5 stays.
  dense_matrix<double> sw = dense_matrix<double>::from_rows({{0, 1}, {1, 0}});
  dense_matrix<double> bw(2, 2);
  invert_matrix(sw, bw, singular);
  EXPECT_FALSE(singular);
  EXPECT_EQ(bw, sw);
  dense_matrix<double> id = dense_matrix<double>::identity(5), bi(5, 5);
  std::vector<int32_t> pi(5);
  invert_matrix(id, bi, singular, pi);
  EXPECT_FALSE(singular);
  EXPECT_EQ(bi, id);
  EXPECT_EQ(pi, (std::vector<int32_t>{1, 2, 3, 4, 5}));

  // A result matrix too small is reported, not overrun.
  dense_matrix<double> tiny(1, 1);
  // The result would need 2 x 2 elements. The size error comes back through the same flag as a
  // singular matrix.
  invert_matrix(sw, tiny, singular);
  EXPECT_TRUE(singular);
}

TEST(Matinv, InvertsLeadingBlockAndReportsSingularity) {
  for (int n : {3, 10, 40}) {
    SCOPED_TRACE(n);
    // The leading n x n block of an (n+2) x (n+1) array.
    dense_matrix<float> big = random_matrix<float>(n + 2, n + 1, 7u * n);
    const dense_matrix<float> orig = big;
    // This view looks into the storage of big, so after the in-place call it shows the inverse.
    dense_view<float> block = big.view().block(0, 0, n, n);
    bool singular = true;
    matinv(big, n, singular);
    EXPECT_FALSE(singular);
    // The last argument is the distance between columns: for n = 3 the array has 5 rows, so column
    // 1 begins at element 5. Passing n there would pick up the wrong entries.
    dense_matrix<float> a0(dense_view<const float>(orig.data(), n, n, orig.rows()));
    dense_matrix<float> inv(dense_view<const float>(block.p, n, n, block.ld));
    EXPECT_LT(distance_from_identity(product<float>(a0, inv)), 2.0e-4L * n);
    // The column and the row that border the block must keep their values; a wrong stride or loop
    // limit in the routine would disturb them.
    for (int i = 0; i < n + 2; ++i) EXPECT_EQ(big(i, n), orig(i, n));
    for (int j = 0; j < n + 1; ++j) EXPECT_EQ(big(n, j), orig(n, j));
  }
  dense_matrix<float> id = dense_matrix<float>::identity(4);
  bool singular = true;
  matinv(id, 4, singular);
  EXPECT_FALSE(singular);
  EXPECT_EQ(id, dense_matrix<float>::identity(4));

  // A zero pivot would divide by zero: reported, block handed back unchanged.
  for (const auto& rows : {dense_matrix<float>::from_rows({{1, 2}, {2, 4}}), dense_matrix<float>(3, 3)}) {
    dense_matrix<float> s = rows;
    // The first matrix has determinant 1 * 4 - 2 * 2 = 0, and the second is zero throughout.
    matinv(s, s.rows(), singular);
    EXPECT_TRUE(singular);
    EXPECT_EQ(s, rows);
  }
  dense_matrix<float> nan(2, 2, std::numeric_limits<float>::quiet_NaN());
  // NaN compares unequal even to zero, so a plain test for a zero pivot would let it pass. Only
  // the flag is checked, because NaN contents would not compare equal to themselves.
  matinv(nan, 2, singular);
  EXPECT_TRUE(singular);
}

TEST(Determinant, KnownValues) {
  struct det_case {
    const char* what;
    dense_matrix<float> a;
    int n;
    float det;
    float tol;
  };
  // A tolerance of 0 demands the exact value. In the absolute row test the largest entry of row 1
  // is 1e-8, which counts as a zero row although 1e-8 * 1e8 is 1. In the leading block case the 9s
  // must be ignored: the block gives 2, the full matrix -225.
  const det_case cases[] = {
      {"identity", dense_matrix<float>::identity(6), 6, 1.0f, 0.0f},
      {"one exchange", dense_matrix<float>::from_rows({{0, 1}, {1, 0}}), 2, -1.0f, 0.0f},
      {"through logarithms", dense_matrix<float>::from_rows({{2, 0}, {0, 3}}), 2, 6.0f, 1.0e-6f},
      {"zero row", dense_matrix<float>::from_rows({{1, 2}, {0, 0}}), 2, 0.0f, 0.0f},
      {"equal rows", dense_matrix<float>::from_rows({{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}), 3, 0.0f, 0.0f},
      {"absolute row test: true value 1", dense_matrix<float>::from_rows({{1e-8f, 0}, {0, 1e8f}}), 2, 0.0f, 0.0f},
      {"second pivot zero", dense_matrix<float>::from_rows({{1, 1}, {1, 1}}), 2, 0.0f, 0.0f},
      {"only the leading block", dense_matrix<float>::from_rows({{2, 0, 9}, {0, 1, 9}, {9, 9, 9}}), 2, 2.0f, 1e-6f},
      {"n = 0", dense_matrix<float>::identity(2), 0, 1.0f, 0.0f},
      {"n beyond the matrix", dense_matrix<float>::identity(2), 3, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float det = -99.0f;
    determinant(c.a, c.n, det);
    EXPECT_NEAR(det, c.det, c.tol);
  }
}

// Independent determinant: Gaussian elimination with partial pivoting in
// complex long double.
std::complex<long double> reference_det(const dense_matrix<std::complex<float>>& a) {
  const int n = a.rows();
  std::vector<std::complex<long double>> m(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m[i * n + j] = std::complex<long double>(a(i, j).real(), a(i, j).imag());
  std::complex<long double> det = 1;
  for (int k = 0; k < n; ++k) {
    int p = k;
    // Picks the entry of largest modulus in the column, which keeps the multipliers at modulus 1
    // or less.
    for (int i = k + 1; i < n; ++i)
      if (std::abs(m[i * n + k]) > std::abs(m[p * n + k])) p = i;
    if (p != k) {
      for (int j = 0; j < n; ++j) std::swap(m[k * n + j], m[p * n + j]);
      det = -det;
    }
    det *= m[k * n + k];
    for (int i = k + 1; i < n; ++i) {
      // Computed before the inner loop, whose first pass at j = k overwrites the entry it is taken
      // from. The pivot must not be zero, so this reference is meant for nonsingular matrices.
      const auto f = m[i * n + k] / m[k * n + k];
      for (int j = k; j < n; ++j) m[i * n + j] -= f * m[k * n + j];
    }
  }
  return det;
}

TEST(Determinant, ComplexIsTheSquaredModulus) {
  float det = 0;
  dense_matrix<std::complex<float>> i1(1, 1, {0.0f, 1.0f});
  determinant(i1, 1, det);
  EXPECT_EQ(det, 1.0f);
  dense_matrix<std::complex<float>> two(1, 1, {2.0f, 0.0f});
  determinant(two, 1, det);
  EXPECT_NEAR(det, 4.0f, 4e-6f);
  for (int n : {3, 8, 20}) {
    SCOPED_TRACE(n);
    dense_matrix<std::complex<float>> a(n, n);
    // The two parts need different seeds; equal ones would make a just (1 + i) times a real
    // matrix.
    const auto re = random_matrix<float>(n, n, 300u + n), im = random_matrix<float>(n, n, 400u + n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) a(i, j) = {re(i, j), im(i, j)};
    determinant(a, n, det);
    // std::norm is the squared modulus, not the modulus, and so matches what the routine returns
    // for complex input.
    const long double want = std::norm(reference_det(a));
    EXPECT_NEAR(det / want, 1.0L, 1e-4L * n);
  }
}

}  // namespace

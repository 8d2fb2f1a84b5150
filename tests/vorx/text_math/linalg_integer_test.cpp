// Integer matrix forms: triangles, reduction into the cell, row echelon form
// and the diagonal form, checked by the properties they must have and on the
// small cases worked by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vorx/text_math/linear_algebra.hpp"

namespace {

using namespace vorx;
using imat = dense_matrix<int32_t>;

// Needs a.cols() == b.rows(), which is not checked. Sums are formed in 64 bits, but the result is
// cut to 32, so the entries of the product must fit there.
imat multiply(const imat& a, const imat& b) {
  imat r(a.rows(), b.cols());
  for (int j = 0; j < b.cols(); ++j)
    for (int i = 0; i < a.rows(); ++i) {
      int64_t s = 0;
      for (int k = 0; k < a.cols(); ++k) s += int64_t{a(i, k)} * b(k, j);
      r(i, j) = static_cast<int32_t>(s);
    }
  return r;
}

// Exact determinant by fraction-free (Bareiss) elimination.
int64_t int_det(const imat& a) {
  // The matrix must be square and have at least one row, since the last line reads element n * n -
  // 1. For n = 1 the elimination loop does not run and the single entry is returned.
  const int n = a.rows();
  std::vector<int64_t> m(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m[i * n + j] = a(i, j);
  int64_t sign = 1, prev = 1;
  for (int k = 0; k < n - 1; ++k) {
    // A zero pivot is replaced by swapping in a lower row, which flips the sign of the
    // determinant. If the column has no other nonzero entry, the determinant is zero.
    if (m[k * n + k] == 0) {
      int p = k + 1;
      while (p < n && m[p * n + k] == 0) ++p;
      if (p == n) return 0;
      for (int j = 0; j < n; ++j) std::swap(m[k * n + j], m[p * n + j]);
      sign = -sign;
    }
    // The division by the previous pivot leaves no remainder, which keeps the work in integers.
    // For {{2,1,1},{1,2,1},{1,1,2}} the first step leaves {{3,1},{1,3}}, and the second gives (3*3
    // - 1*1) / 2 = 4, the determinant. Column k itself is not cleared because later steps do not
    // use it.
    for (int i = k + 1; i < n; ++i)
      for (int j = k + 1; j < n; ++j) m[i * n + j] = (m[i * n + j] * m[k * n + k] - m[i * n + k] * m[k * n + j]) / prev;
    // Must come after the row updates, which still divide by the pivot of the step before.
    prev = m[k * n + k];
  }
  return sign * m[(n - 1) * n + (n - 1)];
}

// The fixed seed makes a run repeatable, but the standard leaves the algorithm of
// uniform_int_distribution to the library, so other platforms may draw other matrices. The tests
// using this therefore check properties, not stored results.
imat random_int(int m, int n, unsigned seed, int range) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> u(-range, range);
  imat a(m, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) a(i, j) = u(gen);
  return a;
}

// Pivots positive and moving right, zeros below them, zero rows last.
bool is_echelon(const imat& m) {
  // Starting at -1 lets the first pivot stand in column 0.
  int last = -1;
  bool zero_seen = false;
  for (int i = 0; i < m.rows(); ++i) {
    int lead = -1;
    for (int j = 0; j < m.cols() && lead < 0; ++j)
      if (m(i, j) != 0) lead = j;
    if (lead < 0) {
      zero_seen = true;
      continue;
    }
    // Pivot columns that strictly increase already imply zeros below each pivot. {{2,3},{0,0}}
    // passes, while {{0,1},{1,0}} fails because the second lead, 0, is not beyond 1. Entries above
    // a pivot are not restricted.
    if (zero_seen || lead <= last || m(i, lead) <= 0) return false;
    last = lead;
  }
  return true;
}

TEST(Triangles, LeadingBlocksAndShapes) {
  const imat a = imat::from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  EXPECT_EQ(lower_triangular_i(a, 3), imat::from_rows({{1, 0, 0}, {4, 5, 0}, {7, 8, 9}}));
  EXPECT_EQ(upper_triangular_i(a, 3), imat::from_rows({{1, 2, 3}, {0, 5, 6}, {0, 0, 9}}));
  // An order larger than the matrix pads the result with zero rows and columns, and a smaller one
  // takes the leading block. The wide matrix below shows that rows and columns are padded
  // separately.
  EXPECT_EQ(lower_triangular_i(a, 4), imat::from_rows({{1, 0, 0, 0}, {4, 5, 0, 0}, {7, 8, 9, 0}, {0, 0, 0, 0}}));
  EXPECT_EQ(lower_triangular_i(a, 2), imat::from_rows({{1, 0}, {4, 5}}));
  const imat wide = imat::from_rows({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(lower_triangular_i(wide, 3), imat::from_rows({{1, 0, 0}, {4, 5, 0}, {0, 0, 0}}));
  const auto r = dense_matrix<float>::from_rows({{1.5f, 2}, {3, 4}});
  EXPECT_EQ(upper_triangular_r(r, 2), dense_matrix<float>::from_rows({{1.5f, 2}, {0, 4}}));
  EXPECT_EQ(upper_triangular_r(r, 0).rows(), 0);
}

TEST(ModuloLat, BringsComponentsIntoTheCell) {
  struct ml_case {
    float u, want;
    const char* why;
  };
  // The expected values follow from adding 10 and keeping the fractional part: -0.25 becomes 9.75
  // and gives 0.75, while -12.5 becomes -2.5 and gives -0.5. Floats just below 10 are 2^-20, about
  // 9.5e-7, apart, so -4.0e-7 rounds back to 10 but -5.0e-7 rounds to the next float down.
  const ml_case cases[] = {
      {1.25f, 0.25f, ""},
      {-0.25f, 0.75f, ""},
      {-3.0f, 0.0f, ""},
      {2.0f, 0.0f, ""},
      {0.5f, 0.5f, ""},
      {-0.5f, 0.5f, ""},
      {10.25f, 0.25f, ""},
      {-12.5f, -0.5f, "below -10 the result lies in (-1, 0]"},
      {-4.0e-7f, 0.0f, "absorbed by the shift of 10"},
      {-5.0e-7f, 0.99999905f, "one step of 2^-20 below 10"},
  };
  for (const auto& c : cases) EXPECT_EQ(modulo_lat(c.u), c.want) << c.u << " " << c.why;
  const std::vector<float> v = {0.5f, -0.5f, 10.25f};
  EXPECT_EQ(modulo_lat(std::span<const float>(v)), (std::vector<float>{0.5f, 0.5f, 0.25f}));
  EXPECT_EQ(modulo_lat(vec3f{{1.25f, -0.25f, 3.0f}}), (vec3f{{0.25f, 0.75f, 0.0f}}));
}

TEST(RowEchelon, HandWorkedCases) {
  struct ech_case {
    imat in, out;
  };
  // In the first case the column 4, 6 reduces to its gcd 2 and the second row vanishes. The second
  // has an empty first column, so the pivot gcd(5, 3) = 1 moves right. The third has its pivot row
  // negated, and the -1 above the next pivot is left as it is.
  const ech_case cases[] = {
      {imat::from_rows({{4, 6}, {6, 9}}), imat::from_rows({{2, 3}, {0, 0}})},
      {imat::from_rows({{0, 5}, {0, 3}}), imat::from_rows({{0, 1}, {0, 0}})},
      {imat::from_rows({{-3, 1}, {0, 2}}), imat::from_rows({{3, -1}, {0, 2}})},
      {imat(3, 2), imat(3, 2)},
  };
  for (const auto& c : cases) {
    imat m = c.in;
    rowechelonformm(m);
    EXPECT_EQ(m, c.out);
    // t starts as the identity and collects the row operations, so t times the input must give the
    // echelon form.
    imat t = imat::identity(c.in.rows());
    m = c.in;
    rowechelonformt(m, t);
    EXPECT_EQ(m, c.out);
    EXPECT_EQ(multiply(t, c.in), c.out);
  }
}

TEST(RowEchelon, RecordIsUnimodularOnRandomMatrices) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // The quotient and remainder by 5 pair up all 25 shapes from 1x1 to 5x5 within the first 25
    // seeds.
    const int m = 1 + static_cast<int>(seed % 5), n = 1 + static_cast<int>((seed / 5) % 5);
    const imat a = random_int(m, n, seed, 6);
    imat e = a, t = imat::identity(m);
    rowechelonformt(e, t);
    ASSERT_TRUE(is_echelon(e)) << "seed " << seed;
    ASSERT_EQ(multiply(t, a), e) << "seed " << seed;
    const int64_t d = int_det(t);
    // A determinant of 1 or -1 means t has an integer inverse, so the rows of e generate the same
    // lattice as those of a. A step that scaled a row by 2 would pass the product check but fail
    // here.
    ASSERT_TRUE(d == 1 || d == -1) << "seed " << seed;
    imat e2 = a;
    rowechelonformm(e2);
    ASSERT_EQ(e2, e);
  }
  // A t of the wrong order leaves both alone.
  imat m = imat::from_rows({{4, 6}, {6, 9}}), t = imat::identity(3);
  // t has to have as many rows as m, since it multiplies from the left; here it is 3 against 2.
  rowechelonformt(m, t);
  EXPECT_EQ(m, imat::from_rows({{4, 6}, {6, 9}}));
  EXPECT_EQ(t, imat::identity(3));
}

TEST(SmithNormalForm, HandWorkedCases) {
  imat d, p, q;
  // The outputs start empty, so the routine must size them itself. Moving the 5 to the front takes
  // one row swap, recorded in p, and one column swap, recorded in q.
  smithnormalform(imat::from_rows({{0, 0}, {0, 5}}), d, p, q);
  EXPECT_EQ(d, imat::from_rows({{5, 0}, {0, 0}}));
  EXPECT_EQ(p, imat::from_rows({{0, 1}, {1, 0}}));
  EXPECT_EQ(q, imat::from_rows({{0, 1}, {1, 0}}));

  // The sign is removed by negating a row, so it appears in p and q stays the identity. With
  // divisibility enforced, the diagonal would be 1, 6 instead of 2, 3.
  smithnormalform(imat::from_rows({{-2, 0}, {0, 3}}), d, p, q);
  EXPECT_EQ(d, imat::from_rows({{2, 0}, {0, 3}}));  // not made to divide one another
  EXPECT_EQ(p, imat::from_rows({{-1, 0}, {0, 1}}));
  EXPECT_EQ(q, imat::identity(2));

  smithnormalform(imat(2, 3), d, p, q);
  EXPECT_EQ(d, imat(2, 3));
  EXPECT_EQ(p, imat::identity(2));
  EXPECT_EQ(q, imat::identity(3));
}

TEST(SmithNormalForm, DiagonalWithUnimodularFactorsOnRandomMatrices) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // The first 16 seeds already cover all shapes from 1x1 to 4x4.
    const int m = 1 + static_cast<int>(seed % 4), n = 1 + static_cast<int>((seed / 4) % 4);
    const imat a = random_int(m, n, 1000 + seed, 5);
    imat d, p, q;
    smithnormalform(a, d, p, q);
    ASSERT_EQ(multiply(multiply(p, a), q), d) << "seed " << seed;
    // Rows are visited in order, so once a zero diagonal entry sets this flag, a later nonzero one
    // fails the assertion.
    bool zeros = false;
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        if (i != j) {
          ASSERT_EQ(d(i, j), 0) << "seed " << seed;
        } else {
          ASSERT_GE(d(i, i), 0);
          if (d(i, i) == 0) zeros = true;
          ASSERT_FALSE(zeros && d(i, i) != 0) << "zero diagonal entries come last, seed " << seed;
        }
      }
    // Both factors must be invertible over the integers; the product check alone would also accept
    // p, q and d all zero.
    ASSERT_EQ(std::abs(int_det(p)), 1) << "seed " << seed;
    ASSERT_EQ(std::abs(int_det(q)), 1) << "seed " << seed;
  }
}

}  // namespace

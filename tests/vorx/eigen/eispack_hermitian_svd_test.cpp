// Hermitian, generalised symmetric and singular value problems: residuals of
// the defining equations, unitarity and B-orthonormality, against the real
// embedding of a Hermitian matrix, and the sign conventions of the SVD.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/vorx/eigen/eigen_support.hpp"
#include "vorx/eigen/eispack.hpp"

namespace {

using namespace eigen_test;
using vec = std::vector<double>;

// Strips the trailing blanks of a blank-padded message so it can be compared with a plain literal.
// A string with nothing but blanks, or an empty one, gives npos and comes back empty.
std::string trimmed(const std::string& s) {
  auto k = s.find_last_not_of(' ');
  return k == std::string::npos ? std::string() : s.substr(0, k + 1);
}

// The matrix is ar + i ai, each part n by n and stored by columns. It is Hermitian only while ar
// is symmetric and ai is antisymmetric with a zero diagonal.
struct hermitian {
  int n;
  mat ar, ai;
};

// The imaginary part is drawn as a general matrix and then made antisymmetric from its strictly
// lower triangle, which keeps its values. The shifted seed keeps the two parts from sharing one.
hermitian random_hermitian(int n, unsigned seed) {
  hermitian h{n, random_symmetric(n, seed), random_matrix(n, n, seed + 1000)};
  for (int j = 0; j < n; ++j) {
    at(h.ai, n, j, j) = 0.0;
    // A value 0.3 at (1, 0) puts -0.3 at (0, 1), so that entry (0, 1) is the conjugate of entry
    // (1, 0).
    for (int i = 0; i < j; ++i) at(h.ai, n, i, j) = -at(h.ai, n, j, i);
  }
  return h;
}

// max |H z - w z| and max |Z^H Z - I| over all columns.
void check_hermitian_eigen(const hermitian& h, const vec& w, const mat& zr, const mat& zi,
                           double tol) {
  const int n = h.n;
  double res = 0, orth = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // The sums are kept in long double so that, where it is wider than double, the rounding of
      // the check itself stays small beside the error being measured.
      long double re = 0, im = 0;
      for (int k = 0; k < n; ++k) {
        re += (long double)at(h.ar, n, i, k) * at(zr, n, k, j) - (long double)at(h.ai, n, i, k) * at(zi, n, k, j);
        im += (long double)at(h.ar, n, i, k) * at(zi, n, k, j) + (long double)at(h.ai, n, i, k) * at(zr, n, k, j);
      }
      // The eigenvalue is real, so it scales the real and imaginary parts of the vector
      // separately, with no cross terms.
      re -= (long double)w[j] * at(zr, n, i, j);
      im -= (long double)w[j] * at(zi, n, i, j);
      res = std::max(res, (double)std::hypot((double)re, (double)im));
    }
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      long double re = 0, im = 0;
      for (int k = 0; k < n; ++k) {
        // Column a is conjugated: the real part adds both products, and the imaginary part is
        // their difference.
        re += (long double)at(zr, n, k, a) * at(zr, n, k, b) + (long double)at(zi, n, k, a) * at(zi, n, k, b);
        im += (long double)at(zr, n, k, a) * at(zi, n, k, b) - (long double)at(zi, n, k, a) * at(zr, n, k, b);
      }
      // The comparison a == b counts as 1 on the diagonal, which subtracts the identity.
      orth = std::max(orth, (double)std::hypot((double)(re - (a == b)), (double)im));
    }
  EXPECT_LT(res, tol);
  EXPECT_LT(orth, tol);
}

TEST(EispackHermitian, FullAndPackedAgainstRealEmbedding) {
  for (int n : {1, 2, 6, 23}) {
    SCOPED_TRACE(n);
    const hermitian h = random_hermitian(n, 7u * n);
    // [[Ar, -Ai], [Ai, Ar]] has every eigenvalue of H twice.
    const int n2 = 2 * n;
    // The size is widened before the product, so the multiplication is not done in int.
    mat big(static_cast<std::size_t>(n2) * n2);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // Both diagonal blocks take Ar. The off-diagonal blocks differ in sign, and since Ai is
        // antisymmetric this makes the big matrix symmetric, as rs needs.
        at(big, n2, i, j) = at(big, n2, i + n, j + n) = at(h.ar, n, i, j);
        at(big, n2, i + n, j) = at(h.ai, n, i, j);
        at(big, n2, i, j + n) = -at(h.ai, n, i, j);
      }
    vec wbig(n2), zdummy;
    std::int32_t ierr = -1;
    vorx::rs(n2, big, wbig, false, zdummy, ierr);
    ASSERT_EQ(ierr, 0);

    mat ar = h.ar, ai = h.ai, zr(n * n), zi(n * n);
    vec w(n);
    vorx::ch(n, ar, ai, w, true, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    // The embedding's sorted values come in equal neighbours, so value i of H sits at 2i: for n =
    // 2 the list is a, a, b, b, and positions 0 and 2 are compared.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], wbig[2 * i], 1e-12) << i;
    check_hermitian_eigen(h, w, zr, zi, 1e-12 * n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(at(zi, n, n - 1, i), 0.0);  // last component real

    // The earlier call worked on these arrays in place, so both parts are loaded again before the
    // values-only run.
    ar = h.ar;
    ai = h.ai;
    vec wv(n);
    vorx::ch(n, ar, ai, wv, false, zr, zi, ierr);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(wv[i], w[i], 1e-12);

    // Packed: real parts below, imaginary parts of (i, j), i > j, at (j, i).
    mat p(n * n);
    // The entry at (0, 2) holds the imaginary part of (2, 0), taken with the sign of the lower
    // triangle. The diagonal needs no imaginary slot because it is zero there.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) at(p, n, i, j) = i >= j ? at(h.ar, n, i, j) : at(h.ai, n, j, i);
    mat zr3(n * n), zi3(n * n);
    vec w3(n);
    vorx::ch3(n, p, w3, true, zr3, zi3, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w3[i], w[i], 1e-12);
    // The vectors are checked by residual and not against those of ch, because an eigenvector is
    // fixed only up to a complex factor of modulus one.
    check_hermitian_eigen(h, w3, zr3, zi3, 1e-12 * n);
  }
}

TEST(EispackHermitian, RealSymmetricAndDiagonal) {
  const int n = 5;
  hermitian h{n, random_symmetric(n, 3), mat(n * n, 0.0)};
  mat ar = h.ar, ai = h.ai, zr(n * n), zi(n * n);
  vec w(n);
  std::int32_t ierr = -1;
  vorx::ch(n, ar, ai, w, true, zr, zi, ierr);
  ASSERT_EQ(ierr, 0);
  for (double x : zi) EXPECT_EQ(x, 0.0);
  check_hermitian_eigen(h, w, zr, zi, 1e-13);

  // Diagonal: nothing to reduce; sorted values, permutation vectors.
  mat dr = {3.0, 0, 0, 0, 1.0, 0, 0, 0, 2.0}, di(9, 0.0), z1(9), z2(9);
  vec wd(3);
  vorx::ch(3, dr, di, wd, true, z1, z2, ierr);
  EXPECT_EQ(wd, (vec{1.0, 2.0, 3.0}));
  // Read by columns this is e2, e3, e1: value 1 stood in the second diagonal place, 2 in the third
  // and 3 in the first.
  EXPECT_EQ(z1, (mat{0, 1, 0, 0, 0, 1, 1, 0, 0}));
  for (double x : z2) EXPECT_EQ(x, 0.0);
}

// Random SPD B.
mat random_spd(int n, unsigned seed) {
  const mat r = random_matrix(n, n, seed);
  mat b(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // The result is R R^T + n I. The first term is never negative definite, so the shift keeps
      // the eigenvalues at n or more, up to rounding.
      double s = i == j ? n : 0.0;
      for (int k = 0; k < n; ++k) s += at(r, n, i, k) * at(r, n, j, k);
      at(b, n, i, j) = s;
    }
  return b;
}

TEST(EispackGeneralized, ThreeProblemsAndBOrthonormality) {
  const int n = 9;
  const mat a0 = random_symmetric(n, 11), b0 = random_spd(n, 12);
  enum { g_rsg, g_ab, g_ba };
  for (int kind : {g_rsg, g_ab, g_ba}) {
    SCOPED_TRACE(kind);
    // Garbage below the diagonal must not matter: only upper triangles are read.
    mat a = a0, b = b0;
    // Rows below the diagonal get 1000 to 8000. The residuals further down use the untouched a0,
    // so a routine that read these entries would fail them.
    for (int j = 0; j < n; ++j)
      for (int i = j + 1; i < n; ++i) at(a, n, i, j) = 1e3 * (i - j);
    vec w(n), wv(n);
    mat z(n * n), zv;
    std::int32_t ierr = -1;
    // Captures kind and ierr by reference, so one call form serves the three problems and the
    // caller reads ierr afterwards.
    auto run = [&](mat& aa, mat& bb, vec& ww, bool matz, mat& zz) {
      if (kind == g_rsg) vorx::rsg(n, aa, bb, ww, matz, zz, ierr);
      if (kind == g_ab) vorx::rsgab(n, aa, bb, ww, matz, zz, ierr);
      if (kind == g_ba) vorx::rsgba(n, aa, bb, ww, matz, zz, ierr);
    };
    run(a, b, w, true, z);
    ASSERT_EQ(ierr, 0);
    const mat az = multiply(a0, z, n, n, n), bz = multiply(b0, z, n, n, n);
    // The left side is A Z, A B Z or B A Z. Only the first problem has B on the right as well,
    // which is why rhs switches between B Z and Z.
    const mat lhs = kind == g_rsg ? az : kind == g_ab ? multiply(a0, bz, n, n, n)
                                                      : multiply(b0, az, n, n, n);
    double res = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double rhs = w[j] * (kind == g_rsg ? at(bz, n, i, j) : at(z, n, i, j));
        res = std::max(res, std::fabs(at(lhs, n, i, j) - rhs));
      }
    EXPECT_LT(res, 1e-11);
    // The B A problem scales its vectors by the inverse of B instead: in the one-by-one test B = 4
    // goes with z = 2, and 2 * 2 / 4 = 1.
    if (kind != g_ba) {
      // Z^T B Z = I.
      const mat ztbz = [&] {
        mat zt(n * n);
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) at(zt, n, i, j) = at(z, n, j, i);
        return multiply(zt, bz, n, n, n);
      }();
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_NEAR(at(ztbz, n, i, j), i == j ? 1.0 : 0.0, 1e-12);
    }
    // Fresh copies are needed: a carried the garbage triangle, and both were handed to the first
    // run as writable arguments.
    a = a0;
    b = b0;
    run(a, b, wv, false, zv);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(wv[i], w[i], 1e-12);
  }
}

TEST(EispackGeneralized, OneByOneAndNotPositiveDefinite) {
  struct gcase { int kind; double w, z; };
  // With A = 3 and B = 4 the values are 3/4 and 3 * 4 = 12. The vector is 1/sqrt(4) = 0.5 for the
  // first two kinds and sqrt(4) = 2 for the third.
  const gcase cases[] = {{0, 3.0 / 4.0, 0.5}, {1, 12.0, 0.5}, {2, 12.0, 2.0}};
  for (const auto& c : cases) {
    mat a = {3.0}, b = {4.0}, z(1);
    vec w(1);
    std::int32_t ierr = -1;
    if (c.kind == 0) vorx::rsg(1, a, b, w, true, z, ierr);
    if (c.kind == 1) vorx::rsgab(1, a, b, w, true, z, ierr);
    if (c.kind == 2) vorx::rsgba(1, a, b, w, true, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(w[0], c.w) << c.kind;
    EXPECT_DOUBLE_EQ(z[0], c.z) << c.kind;
  }
  // Second leading minor of B negative.
  mat a = random_symmetric(3, 5);
  // Stored by columns, the 2 lies at (0, 1), in the triangle that is read. The leading 2-by-2
  // minor is then 1 * 1 - 2 * 2 = -3.
  mat b = {1.0, 0, 0, 2.0, 1.0, 0, 0, 0, 1.0};
  vec w(3);
  mat z(9);
  std::int32_t ierr = 0;
  vorx::rsg(3, a, b, w, true, z, ierr);
  // The code for a B that is not positive definite is 7n + 1, here 7 * 3 + 1.
  EXPECT_EQ(ierr, 22);
  EXPECT_TRUE(vorx::err_eispack);
  EXPECT_EQ(trimmed(vorx::err_eispack_mess),
            " RSG - Fatal error!: Error return from REDUC:  REDUC - Fatal error!: The matrix is "
            "not positive definite..");
  b = {1.0, 0, 0, 2.0, 1.0, 0, 0, 0, 1.0};
  vorx::rsgba(3, a, b, w, true, z, ierr);
  EXPECT_EQ(trimmed(vorx::err_eispack_mess),
            " RSGBA - Fatal error!: Error return from REDUC2 ->  REDUC2 - Fatal error!: The "
            "matrix is not positive definite.");

  // A supplied factor (negative order) gives the same M.
  mat a1 = random_symmetric(4, 8), b1 = random_spd(4, 9), a2 = a1;
  vec dl(4);
  vorx::reduc(4, a1, b1, dl, ierr);
  ASSERT_EQ(ierr, 0);
  // This must follow the call with positive order, which leaves the factor in b1 and dl. The same
  // arithmetic on equal input allows an exact comparison.
  vorx::reduc(-4, a2, b1, dl, ierr);
  EXPECT_EQ(a1, a2);
}

void check_svd(int m, int n, unsigned seed) {
  SCOPED_TRACE(testing::Message() << m << "x" << n);
  const mat a = random_matrix(m, n, seed);
  // U is m by n and V is n by n for either shape, so a wide matrix still has n singular values.
  mat acopy = a, u(m * n), v(n * n);
  vec w(n);
  std::int32_t ierr = -1;
  vorx::svd(m, n, acopy, w, true, u, true, v, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(acopy, a);
  for (double s : w) EXPECT_GE(s, 0.0);
  // U S V^T = A.
  double res = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      long double s = 0;
      for (int k = 0; k < n; ++k) s += (long double)at(u, m, i, k) * w[k] * at(v, n, j, k);
      res = std::max(res, (double)std::fabs(s - at(a, m, i, j)));
    }
  EXPECT_LT(res, 1e-13 * (m + n));
  EXPECT_LT(orthonormality_error(v, n, n), 1e-13 * n);
  // For m < n, U has more columns than rows, and n vectors of length m cannot all be orthonormal.
  if (m >= n) {
    EXPECT_LT(orthonormality_error(u, m, n), 1e-13 * m);
  }
  // The squares of the singular values are the eigenvalues of A^T A.
  mat at_(n * m);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) at(at_, n, j, i) = at(a, m, i, j);
  mat ata = multiply(at_, a, n, m, n), zz;
  vec ev(n), sq(w);
  vorx::rs(n, ata, ev, false, zz, ierr);
  for (double& s : sq) s *= s;
  // The singular values are not taken to be in order, while rs returns ascending values. For 4x7
  // at least three of the seven are zero up to rounding.
  std::sort(sq.begin(), sq.end());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(sq[i], ev[i], 1e-12 * (m + n));
}

TEST(EispackSvd, RandomShapes) {
  check_svd(7, 4, 1);
  check_svd(4, 7, 2);
  check_svd(6, 6, 3);
  check_svd(1, 1, 4);
  check_svd(30, 12, 5);
}

TEST(EispackSvd, DiagonalAndZeroSigns) {
  // Diagonal entries 2, -3, 0: w = |d| in place; signs of U and V columns.
  const mat a = {2.0, 0, 0, 0, -3.0, 0, 0, 0, 0.0};
  mat u(9), v(9);
  vec w(3);
  std::int32_t ierr = -1;
  vorx::svd(3, 3, a, w, true, u, true, v, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(w[0], 2.0);
  EXPECT_EQ(w[1], 3.0);
  EXPECT_EQ(w[2], 0.0);
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit has to be tested on its own.
  EXPECT_TRUE(std::signbit(w[2]));
  // The signs must rebuild A: (-1) * 2 * (-1) = 2 and (-1) * 3 * 1 = -3. For the zero entry any
  // signs would do, and the test pins the ones produced.
  const double ud[] = {-1, -1, 1}, vd[] = {-1, 1, -1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(at(u, 3, i, i), ud[i]) << i;
    EXPECT_EQ(at(v, 3, i, i), vd[i]) << i;
  }
  // The zero matrix: negative zeros, V = -I, U with ones on its diagonal.
  const mat zero(12, 0.0);
  mat uz(12), vz(9);
  vec wz(3);
  vorx::svd(4, 3, zero, wz, true, uz, true, vz, ierr);
  ASSERT_EQ(ierr, 0);
  for (double s : wz) {
    EXPECT_EQ(s, 0.0);
    EXPECT_TRUE(std::signbit(s));
  }
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(at(vz, 3, i, j), i == j ? -1.0 : 0.0);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(uz, 4, i, j), i == j ? 1.0 : 0.0);

  // Neither flag: V untouched.
  mat v2(9, 7.0), u2(9);
  // The fill value 7.0 is a marker: any write to V would show in the comparison.
  vorx::svd(3, 3, a, w, false, u2, false, v2, ierr);
  EXPECT_EQ(v2, mat(9, 7.0));
}

TEST(EispackMinfit, LeastSquaresNormalEquations) {
  const int m = 9, n = 4, nm = 9;
  const mat a0 = random_matrix(m, n, 21);
  const mat b0 = random_matrix(m, 2, 22);
  mat a = a0, b = b0;
  vec w(n);
  std::int32_t ierr = -1;
  vorx::minfit(nm, m, n, a, w, 2, b, ierr);
  ASSERT_EQ(ierr, 0);
  mat vsq(n * n);  // V sits in the leading n-by-n corner of A
  // A keeps its leading dimension of 9 while vsq is packed with 4, so element (0, 1) moves from
  // index 9 to index 4.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) at(vsq, n, i, j) = at(a, nm, i, j);
  EXPECT_LT(orthonormality_error(vsq, n, n), 1e-13);
  for (int c = 0; c < 2; ++c) {
    // x = V S^-1 (U^T b); then A^T (A x - b) = 0.
    vec x(n, 0.0);
    // After minfit the leading n rows of b hold U^T b. Dividing by w[k] needs full column rank,
    // which this random matrix has.
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) x[i] += at(a, nm, i, k) * at(b, nm, k, c) / w[k];
    vec r(m);
    for (int i = 0; i < m; ++i) {
      r[i] = -at(b0, m, i, c);
      for (int k = 0; k < n; ++k) r[i] += at(a0, m, i, k) * x[k];
    }
    for (int k = 0; k < n; ++k) {
      double s = 0;
      for (int i = 0; i < m; ++i) s += at(a0, m, i, k) * r[i];
      // A least squares residual is orthogonal to the columns of A; it need not be zero itself, as
      // there are 9 equations for 4 unknowns.
      EXPECT_NEAR(s, 0.0, 1e-13) << c << "," << k;
    }
  }
  // ip = 0 never touches B; zero matrix keeps positive zeros and V = I.
  mat z0(9, 0.0);
  vec w0(3);
  // With no right-hand sides z0 can stand in for B too, and afterwards it holds V.
  vorx::minfit(3, 3, 3, z0, w0, 0, z0, ierr);
  for (double s : w0) EXPECT_FALSE(std::signbit(s));
  EXPECT_EQ(z0, identity(3));
}

}  // namespace

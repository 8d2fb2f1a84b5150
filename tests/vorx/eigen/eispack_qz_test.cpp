// The real generalised problem by QZ: beta A z = alpha B z for real and
// complex eigenvectors, agreement with the standard problem (B = I) and with
// the symmetric-definite one, and infinite eigenvalues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "tests/vorx/eigen/eigen_support.hpp"
#include "vorx/eigen/eispack.hpp"

namespace {

using namespace eigen_test;
using vec = std::vector<double>;
using cplx = std::complex<double>;

// max |beta A v - alpha B v| / (|v| (|beta| |A| + |alpha| |B|)).
double pencil_residual(const mat& a, const mat& b, int n, const vec& alfr, const vec& alfi,
                       const vec& beta, const mat& z) {
  // The largest absolute entries of A and B serve as their norms, which makes the residual
  // independent of the scale of either matrix.
  double an = 0, bn = 0;
  for (double x : a) an = std::max(an, std::fabs(x));
  for (double x : b) bn = std::max(bn, std::fabs(x));
  double worst = 0.0;
  for (int j = 0; j < n; ++j) {
    std::vector<cplx> v(n);
    const cplx alpha(alfr[j], alfi[j]);
    for (int i = 0; i < n; ++i) {
      // A real eigenvalue uses one column of z. A complex pair shares two: column j holds the real
      // part and j + 1 the imaginary part for the member with positive alfi, and the second member
      // reads the same columns as the conjugate.
      if (alfi[j] == 0.0) v[i] = at(z, n, i, j);
      else if (alfi[j] > 0.0) v[i] = cplx(at(z, n, i, j), at(z, n, i, j + 1));
      else v[i] = cplx(at(z, n, i, j - 1), -at(z, n, i, j));
    }
    double vn = 0;
    for (auto x : v) vn = std::max(vn, std::abs(x));
    EXPECT_NEAR(vn, 1.0, 1e-12) << j;  // largest modulus normalised to 1
    for (int i = 0; i < n; ++i) {
      cplx s = 0.0;
      // The form without division stays usable when beta is zero, that is, for an infinite
      // eigenvalue.
      for (int k = 0; k < n; ++k)
        s += beta[j] * at(a, n, i, k) * v[k] - alpha * at(b, n, i, k) * v[k];
      // beta enters without an absolute value, so callers must pass it non-negative, as rgg
      // returns it.
      worst = std::max(worst, std::abs(s) / (vn * (beta[j] * an + std::abs(alpha) * bn)));
    }
  }
  return worst;
}

TEST(EispackQz, RandomPencils) {
  for (int n : {1, 2, 3, 6, 15, 30}) {
    SCOPED_TRACE(n);
    const mat a0 = random_matrix(n, n, 500u + n), b0 = random_matrix(n, n, 600u + n);
    // rgg works on the copies; a0 and b0 stay intact for the residual and for the second call.
    mat a = a0, b = b0, z(n * n);
    vec alfr(n), alfi(n), beta(n);
    // Starting from -1 means that a zero afterwards must have been stored by the solver.
    std::int32_t ierr = -1;
    vorx::rgg(n, a, b, alfr, alfi, beta, true, z, ierr);
    ASSERT_EQ(ierr, 0);
    for (int j = 0; j < n; ++j) {
      EXPECT_GE(beta[j], 0.0);
      // The member with positive imaginary part has to come first, since pencil_residual relies on
      // that order. The assertion stops the test before alfi[j + 1] could be read past the end,
      // for example at j = 2 with n = 3.
      if (alfi[j] > 0.0) {
        ASSERT_LT(j + 1, n);
        EXPECT_LT(alfi[j + 1], 0.0);
      }
    }
    EXPECT_LT(pencil_residual(a0, b0, n, alfr, alfi, beta, z), 1e-13 * n);

    // Without vectors: the same eigenvalues, Z untouched.
    a = a0;
    b = b0;
    // The fill value 7 reveals any write to z when no vectors are requested.
    mat z2(n * n, 7.0);
    vec r2(n), i2(n), b2(n);
    vorx::rgg(n, a, b, r2, i2, b2, false, z2, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(z2, mat(n * n, 7.0));
    auto values = [&](const vec& r, const vec& i, const vec& be) {
      std::vector<cplx> v;
      for (int j = 0; j < n; ++j) v.push_back(cplx(r[j], i[j]) / be[j]);
      // std::complex has no ordering of its own. Sorting by real, then imaginary part lets the two
      // runs be compared even if they deliver the eigenvalues in different orders.
      std::sort(v.begin(), v.end(), [](cplx x, cplx y) {
        return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
      });
      return v;
    };
    const auto v1 = values(alfr, alfi, beta), v2 = values(r2, i2, b2);
    // The bound is relative for large values and absolute near zero: a modulus of 100 allows
    // 1.01e-7.
    for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(v1[j] - v2[j]), 1e-9 * std::abs(v1[j]) + 1e-9);
  }
}

TEST(EispackQz, IdentityAndSymmetricDefinite) {
  const int n = 9;
  // B = I: the eigenvalues of A.
  const mat a0 = random_matrix(n, n, 41);
  mat a = a0, b = identity(n), z(n * n);
  vec alfr(n), alfi(n), beta(n);
  std::int32_t ierr = -1;
  vorx::rgg(n, a, b, alfr, alfi, beta, false, z, ierr);
  ASSERT_EQ(ierr, 0);
  mat g = a0;
  vec wr(n), wi(n);
  vorx::rg_ort(n, g, wr, wi, false, z, ierr);
  ASSERT_EQ(ierr, 0);
  double trace_qz = 0, trace = 0;
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(beta[j], 1.0, 1e-13);
    // Sums need no matching of order between the two solvers, and the imaginary parts may be
    // ignored because they cancel within each pair.
    trace_qz += alfr[j] / beta[j];
    trace += wr[j];
  }
  EXPECT_NEAR(trace_qz, trace, 1e-12);

  // Symmetric A with positive definite B: the values of rsg.
  mat s = random_symmetric(n, 42), r = random_matrix(n, n, 43), p(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // This builds P = I + R R^T, which is positive definite for any R because x^T P x is at
      // least |x|^2.
      double t = i == j ? 1.0 : 0.0;
      for (int k = 0; k < n; ++k) t += at(r, n, i, k) * at(r, n, j, k);
      at(p, n, i, j) = t;
    }
  mat a1 = s, b1 = p, a2 = s, b2 = p;
  vorx::rgg(n, a1, b1, alfr, alfi, beta, false, z, ierr);
  ASSERT_EQ(ierr, 0);
  vec w(n);
  vorx::rsg(n, a2, b2, w, false, z, ierr);
  ASSERT_EQ(ierr, 0);
  vec lam(n);
  for (int j = 0; j < n; ++j) {
    // A symmetric-definite pencil has only real eigenvalues, so no pair may come out as complex,
    // not even with a tiny imaginary part.
    EXPECT_EQ(alfi[j], 0.0);
    lam[j] = alfr[j] / beta[j];
  }
  // rgg promises no order here, so its ratios are sorted before the comparison with w.
  std::sort(lam.begin(), lam.end());
  for (int j = 0; j < n; ++j) EXPECT_NEAR(lam[j], w[j], 1e-11);
}

TEST(EispackQz, DiagonalPencilsAndInfiniteValues) {
  // Diagonal A and B with b(2,2) = 0 and b(3,3) < 0.
  mat a = {2, 0, 0, 0, 5, 0, 0, 0, 3}, b = {4, 0, 0, 0, 0, 0, 0, 0, -1}, z(9);
  vec alfr(3), alfi(3), beta(3);
  std::int32_t ierr = -1;
  vorx::rgg(3, a, b, alfr, alfi, beta, false, z, ierr);
  ASSERT_EQ(ierr, 0);
  // The third row has 3 over -1: beta becomes 1 and the sign moves to alfr, giving -3. The zero in
  // B stays as beta = 0 with alfr = 5, an infinite eigenvalue reported without an error.
  EXPECT_EQ(beta, (vec{4, 0, 1}));
  EXPECT_EQ(alfr, (vec{2, 5, -3}));
  EXPECT_EQ(alfi, (vec{0, 0, 0}));
  // n = 1.
  mat a1 = {6.0}, b1 = {-2.0}, z1(1);
  vec r(1), i(1), be(1);
  vorx::rgg(1, a1, b1, r, i, be, true, z1, ierr);
  // The same sign rule for a single element: 6 over -2 is returned as -6 over 2, still -3.
  EXPECT_EQ(r[0], -6.0);
  EXPECT_EQ(be[0], 2.0);
  EXPECT_EQ(z1[0], 1.0);
  // A 2-by-2 rotation pencil with B = 2 I: lambda = +-i/2, positive first.
  mat a2 = {0, 1, -1, 0}, b2 = {2, 0, 0, 2}, z2(4);
  vec r2(2), i2(2), be2(2);
  vorx::rgg(2, a2, b2, r2, i2, be2, true, z2, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(i2[0] / be2[0], 0.5, 1e-15);
  EXPECT_NEAR(i2[1] / be2[1], -0.5, 1e-15);
  // The pencil is spelled out again because a2 and b2 were handed to rgg as working storage.
  EXPECT_LT(pencil_residual({0, 1, -1, 0}, {2, 0, 0, 2}, 2, r2, i2, be2, z2), 1e-15);
}

}  // namespace

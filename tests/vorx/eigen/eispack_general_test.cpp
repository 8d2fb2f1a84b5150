// Real general matrices: balancing, Hessenberg reductions, QR with and
// without vectors and the two drivers, against known spectra (S D S^-1,
// rotations), trace and determinant, and A v = lambda v for real and
// complex eigenvectors.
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

std::string trimmed(const std::string& s) {
  auto k = s.find_last_not_of(' ');
  return k == std::string::npos ? std::string() : s.substr(0, k + 1);
}

// Determinant by Gaussian elimination with partial pivoting.
double determinant(mat a, int n) {
  double det = 1.0;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(a, n, i, k)) > std::fabs(at(a, n, p, k))) p = i;
    if (p != k) {
      det = -det;
      for (int j = 0; j < n; ++j) std::swap(at(a, n, p, j), at(a, n, k, j));
    }
    det *= at(a, n, k, k);
    for (int i = k + 1; i < n; ++i) {
      const double f = at(a, n, i, k) / at(a, n, k, k);
      for (int j = k; j < n; ++j) at(a, n, i, j) -= f * at(a, n, k, j);
    }
  }
  return det;
}

// max over eigenpairs of |A v - lambda v| / |v|, complex pairs from two columns.
double general_residual(const mat& a, int n, const vec& wr, const vec& wi, const mat& z) {
  double worst = 0.0;
  for (int j = 0; j < n; ++j) {
    std::vector<cplx> v(n);
    cplx lambda(wr[j], wi[j]);
    if (wi[j] == 0.0) {
      for (int i = 0; i < n; ++i) v[i] = at(z, n, i, j);
    } else if (wi[j] > 0.0) {
      for (int i = 0; i < n; ++i) v[i] = cplx(at(z, n, i, j), at(z, n, i, j + 1));
    } else {
      for (int i = 0; i < n; ++i) v[i] = cplx(at(z, n, i, j - 1), -at(z, n, i, j));
    }
    double vn = 0.0;
    for (const auto& x : v) vn = std::max(vn, std::abs(x));
    for (int i = 0; i < n; ++i) {
      cplx s = -lambda * v[i];
      for (int k = 0; k < n; ++k) s += at(a, n, i, k) * v[k];
      worst = std::max(worst, std::abs(s) / vn);
    }
  }
  return worst;
}

using driver = void (*)(int, vorx::eig_vec, vorx::eig_vec, vorx::eig_vec, bool, vorx::eig_vec,
                        std::int32_t&);
const driver drivers[] = {vorx::rg_ort, vorx::rg_elm};

TEST(EispackGeneral, KnownRealSpectrumBySimilarity) {
  // S D S^-1 with D = diag(-3, -1, 0.5, 2, 4, 7).
  const int n = 6;
  const vec d = {-3.0, -1.0, 0.5, 2.0, 4.0, 7.0};
  mat s = random_matrix(n, n, 77);
  for (int i = 0; i < n; ++i) at(s, n, i, i) += 3.0;  // well conditioned
  // S^-1 by solving S X = I column by column (Gauss-Jordan).
  mat sinv = identity(n), sw = s;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(sw, n, i, k)) > std::fabs(at(sw, n, p, k))) p = i;
    for (int j = 0; j < n; ++j) {
      std::swap(at(sw, n, p, j), at(sw, n, k, j));
      std::swap(at(sinv, n, p, j), at(sinv, n, k, j));
    }
    const double piv = at(sw, n, k, k);
    for (int j = 0; j < n; ++j) {
      at(sw, n, k, j) /= piv;
      at(sinv, n, k, j) /= piv;
    }
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double f = at(sw, n, i, k);
      for (int j = 0; j < n; ++j) {
        at(sw, n, i, j) -= f * at(sw, n, k, j);
        at(sinv, n, i, j) -= f * at(sinv, n, k, j);
      }
    }
  }
  mat sd = s;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) at(sd, n, i, j) *= d[j];
  const mat a0 = multiply(sd, sinv, n, n, n);
  for (driver drv : drivers) {
    for (bool matz : {false, true}) {
      mat a = a0, z(n * n);
      vec wr(n), wi(n);
      std::int32_t ierr = -1;
      drv(n, a, wr, wi, matz, z, ierr);
      ASSERT_EQ(ierr, 0);
      vec sorted = wr;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(sorted[i], d[i], 1e-11) << i;
        EXPECT_EQ(wi[i], 0.0);
      }
      if (matz) {
        EXPECT_LT(general_residual(a0, n, wr, wi, z), 1e-11);
      }
    }
  }
}

TEST(EispackGeneral, RandomTraceDeterminantAndVectors) {
  for (int n : {1, 2, 5, 12, 40}) {
    SCOPED_TRACE(n);
    const mat a0 = random_matrix(n, n, 900u + n);
    double trace = 0.0;
    for (int i = 0; i < n; ++i) trace += at(a0, n, i, i);
    const double det = determinant(a0, n);
    for (driver drv : drivers) {
      mat a = a0, z(n * n);
      vec wr(n), wi(n);
      std::int32_t ierr = -1;
      drv(n, a, wr, wi, true, z, ierr);
      ASSERT_EQ(ierr, 0);
      cplx sum = 0.0, prod = 1.0;
      for (int i = 0; i < n; ++i) {
        sum += cplx(wr[i], wi[i]);
        prod *= cplx(wr[i], wi[i]);
        if (wi[i] > 0.0) {
          // A pair: positive imaginary part first, conjugate next.
          ASSERT_LT(i + 1, n);
          EXPECT_EQ(wr[i + 1], wr[i]);
          EXPECT_EQ(wi[i + 1], -wi[i]);
        }
      }
      EXPECT_NEAR(sum.real(), trace, 1e-12 * n);
      EXPECT_NEAR(sum.imag(), 0.0, 1e-12 * n);
      EXPECT_NEAR(prod.real(), det, 1e-10 * std::max(1.0, std::fabs(det)));
      EXPECT_LT(general_residual(a0, n, wr, wi, z), 1e-12 * n);

      // Values only agree with the values of the vector path.
      a = a0;
      vec wr2(n), wi2(n);
      drv(n, a, wr2, wi2, false, z, ierr);
      ASSERT_EQ(ierr, 0);
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(wr2[i], wr[i], 1e-12 * n);
        EXPECT_NEAR(wi2[i], wi[i], 1e-12 * n);
      }
    }
  }
}

TEST(EispackGeneral, RotationsGiveConjugatePairs) {
  // Rotation by 0.7 rad about the axis (1, 2, 2)/3: eigenvalues 1, exp(+-0.7 i).
  const double th = 0.7, ux = 1.0 / 3, uy = 2.0 / 3, uz = 2.0 / 3;
  const double c = std::cos(th), s = std::sin(th), t = 1 - c;
  const mat r = {t * ux * ux + c,      t * ux * uy + s * uz, t * ux * uz - s * uy,
                 t * ux * uy - s * uz, t * uy * uy + c,      t * uy * uz + s * ux,
                 t * ux * uz + s * uy, t * uy * uz - s * ux, t * uz * uz + c};
  mat a = r, z(9);
  vec wr(3), wi(3);
  std::int32_t ierr = -1;
  vorx::rg_ort(3, a, wr, wi, true, z, ierr);
  ASSERT_EQ(ierr, 0);
  int real_at = -1;
  for (int i = 0; i < 3; ++i)
    if (wi[i] == 0.0) real_at = i;
  ASSERT_GE(real_at, 0);
  EXPECT_NEAR(wr[real_at], 1.0, 1e-14);
  for (int i = 0; i < 3; ++i) {
    if (i == real_at) continue;
    EXPECT_NEAR(wr[i], c, 1e-14);
    EXPECT_NEAR(std::fabs(wi[i]), s, 1e-14);
  }
  EXPECT_LT(general_residual(r, 3, wr, wi, z), 1e-14);
  // The real eigenvector is the axis.
  const double nz = std::hypot(at(z, 3, 0, real_at), at(z, 3, 1, real_at), at(z, 3, 2, real_at));
  EXPECT_NEAR(std::fabs(at(z, 3, 0, real_at)) / nz, ux, 1e-14);
  EXPECT_NEAR(std::fabs(at(z, 3, 1, real_at)) / nz, uy, 1e-14);

  // The plane rotation by 90 degrees: eigenvector of +i is (-1, i).
  for (driver drv : drivers) {
    mat q = {0.0, 1.0, -1.0, 0.0}, zq(4);
    vec qr(2), qi(2);
    drv(2, q, qr, qi, true, zq, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(qr, (vec{0.0, 0.0}));
    EXPECT_EQ(qi, (vec{1.0, -1.0}));
    EXPECT_EQ(zq, (mat{-1.0, 0.0, 0.0, 1.0}));
  }
}

TEST(EispackGeneral, IsolatedRowAndSymmetricBlock) {
  // Rows (2,1,0), (1,2,0), (0,0,5): row 3 isolated by balancing.
  for (driver drv : drivers) {
    mat a = {2.0, 1.0, 0.0, 1.0, 2.0, 0.0, 0.0, 0.0, 5.0}, z(9);
    vec wr(3), wi(3);
    std::int32_t ierr = -1;
    drv(3, a, wr, wi, true, z, ierr);
    ASSERT_EQ(ierr, 0);
    const vec want = {3.0, 1.0, 5.0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(wr[i], want[i], 1e-14);
      EXPECT_EQ(wi[i], 0.0);
    }
    const double h = std::sqrt(0.5);
    const mat zw = {h, h, 0.0, -h, h, 0.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(z[i], zw[i], 1e-14) << i;
  }
}

TEST(EispackGeneral, DefectiveBlockKeepsFiniteVectors) {
  // Rows (2, 1), (1e-20, 2): a double eigenvalue 2 to working precision; the
  // back substitution meets w = 0 and must replace it, not divide by it.
  for (driver drv : drivers) {
    mat a = {2.0, 1e-20, 1.0, 2.0}, z(4);
    vec wr(2), wi(2);
    std::int32_t ierr = -1;
    drv(2, a, wr, wi, true, z, ierr);
    ASSERT_EQ(ierr, 0);
    for (double x : z) EXPECT_TRUE(std::isfinite(x));
    EXPECT_NEAR(wr[0], 2.0, 1e-9);
    EXPECT_NEAR(wr[1], 2.0, 1e-9);
  }
  // Upper triangular with distinct diagonal: 1 in its own place, zeros below.
  mat t = {1.0, 0.0, 0.0, 2.0, 3.0, 0.0, 4.0, 5.0, 6.0}, z = identity(3);
  vec wr(3), wi(3);
  std::int32_t ierr = -1;
  vorx::hqr2(3, 1, 3, t, wr, wi, z, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(wr, (vec{1.0, 3.0, 6.0}));
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(at(z, 3, j, j), 1.0);
    for (int i = j + 1; i < 3; ++i) EXPECT_EQ(at(z, 3, i, j), 0.0);
  }
}

TEST(EispackBalance, ExchangesAndScaling) {
  struct bcase {
    mat in, out;
    int low, high;
    vec scale;
  };
  const bcase cases[] = {
      // Lower triangular (rows (1,0,0), (2,3,0), (4,5,6)): exchanges only.
      {{1, 2, 4, 0, 3, 5, 0, 0, 6}, {6, 0, 0, 5, 3, 0, 4, 2, 1}, 1, 1, {1, 2, 1}},
      // Rows (1, 1000), (0.001, 1): one power-of-16 step of 256.
      {{1, 0.001, 1000, 1}, {1, 0.256, 3.90625, 1}, 1, 2, {256, 1}},
      // Upper triangular: untouched, scale(j) = j.
      {{1, 0, 0, 2, 3, 0, 4, 5, 6}, {1, 0, 0, 2, 3, 0, 4, 5, 6}, 1, 1, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.scale.size());
    mat a = c.in;
    vec scale(n);
    std::int32_t low = 0, high = 0;
    vorx::balanc(n, a, low, high, scale);
    EXPECT_EQ(a, c.out);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(scale, c.scale);
  }
  // An infinite off-diagonal element still ends.
  mat a = {1.0, HUGE_VAL, 2.0, 1.0};
  vec scale(2);
  std::int32_t low = 0, high = 0;
  vorx::balanc(2, a, low, high, scale);
  EXPECT_EQ(high, 2);
}

TEST(EispackHessenberg, ReductionsKeepTheSimilarity) {
  // Rows (1,2,3), (4,5,6), (7,8,10): elmhes pivots on 7.
  const mat a0 = {1, 4, 7, 2, 5, 8, 3, 6, 10};
  mat a = a0;
  std::vector<std::int32_t> p(3);
  vorx::elmhes(3, 1, 3, a, p);
  EXPECT_EQ(p[1], 3);
  EXPECT_EQ(at(a, 3, 1, 0), 7.0);
  EXPECT_DOUBLE_EQ(at(a, 3, 2, 0), 4.0 / 7.0);

  // Both reductions: Z^-1 A Z is the Hessenberg part, checked as A Z = Z H.
  const int n = 8;
  const mat g = random_matrix(n, n, 5);
  for (int kind = 0; kind < 2; ++kind) {
    mat h = g, z(n * n);
    vec ort(n);
    std::vector<std::int32_t> piv(n);
    if (kind == 0) {
      vorx::orthes(n, 1, n, h, ort);
      vorx::ortran(n, 1, n, h, ort, z);
      EXPECT_LT(orthonormality_error(z, n, n), 1e-14);
    } else {
      vorx::elmhes(n, 1, n, h, piv);
      vorx::eltran(n, 1, n, h, piv, z);
    }
    for (int j = 0; j < n; ++j)
      for (int i = j + 2; i < n; ++i) at(h, n, i, j) = 0.0;
    const mat az = multiply(g, z, n, n, n), zh = multiply(z, h, n, n, n);
    for (std::size_t i = 0; i < az.size(); ++i) EXPECT_NEAR(az[i], zh[i], 1e-13) << kind;
  }
}

TEST(EispackHqr, SmallCasesAndFailureMessage) {
  struct hcase { mat h; vec wr, wi; };
  const hcase cases[] = {
      {{0, 1, -1, 0}, {0, 0}, {1, -1}},
      {{2, 1, 1, 2}, {3, 1}, {0, 0}},
      {{0, 0, 0, 0}, {0, 0}, {0, 0}},
      {{4.5}, {4.5}, {0}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.wr.size());
    mat h = c.h;
    vec wr(n), wi(n);
    std::int32_t ierr = -1;
    vorx::hqr(n, 1, n, h, wr, wi, ierr);
    EXPECT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(wr[i], c.wr[i], 1e-15);
      EXPECT_NEAR(wi[i], c.wi[i], 1e-15);
    }
  }
  // A NaN never converges: the budget runs out, the drivers report.
  struct fcase { driver drv; bool matz; const char* mess; };
  const fcase fails[] = {{vorx::rg_ort, true, " RG_ORT: Error return from HQR2"},
                         {vorx::rg_ort, false, " RG_ORT: Error return from HQR"},
                         {vorx::rg_elm, true, " RG_ELM - Fatal error!: Error return from HQR2"},
                         {vorx::rg_elm, false, " RG_ELM - Fatal error!: Error return from HQR"}};
  for (const auto& f : fails) {
    mat a = {1.0, 2.0, 3.0, 4.0, std::nan(""), 6.0, 7.0, 8.0, 9.0}, z(9);
    vec wr(3), wi(3);
    std::int32_t ierr = 0;
    vorx::err_eispack = false;
    f.drv(3, a, wr, wi, f.matz, z, ierr);
    EXPECT_EQ(ierr, 3) << f.mess;
    EXPECT_TRUE(vorx::err_eispack);
    EXPECT_EQ(trimmed(vorx::err_eispack_mess), f.mess);
  }
  // A NaN inside a 2-by-2 block converges at once to NaN values without
  // the vector pass leaving the arrays.
  mat a = {1.0, 2.0, std::nan(""), 1.0}, z(4);
  vec wr(2), wi(2);
  std::int32_t ierr = -1;
  vorx::rg_ort(2, a, wr, wi, true, z, ierr);
  EXPECT_EQ(ierr, 0);
}

TEST(EispackInvit, SelectedVectorsOfAHessenbergMatrix) {
  const int n = 10;
  mat h = random_matrix(n, n, 313);
  vec ort(n);
  vorx::orthes(n, 1, n, h, ort);
  for (int j = 0; j < n; ++j)
    for (int i = j + 2; i < n; ++i) at(h, n, i, j) = 0.0;
  mat hc = h;
  vec wr(n), wi(n);
  std::int32_t ierr = -1;
  vorx::hqr(n, 1, n, hc, wr, wi, ierr);
  ASSERT_EQ(ierr, 0);
  int pairs = 0;
  for (int i = 0; i < n; ++i) pairs += wi[i] > 0.0;
  ASSERT_GT(pairs, 0);  // the fixture has complex pairs

  bool sel[n];
  for (bool& b : sel) b = true;
  mat z(n * n);
  std::int32_t m = -1;
  vorx::invit(n, h, wr, wi, std::span<bool>(sel, n), n, m, z, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(m, n);
  for (int i = 0; i < n; ++i) {
    if (wi[i] < 0.0) {
      EXPECT_FALSE(sel[i]);  // second member of each pair cleared
    }
  }
  EXPECT_LT(general_residual(h, n, wr, wi, z), 1e-12);

  // Only one real eigenvalue, with a column limit of 1; then no room at all.
  int real_at = 0;
  while (wi[real_at] != 0.0) ++real_at;
  bool one[n] = {};
  one[real_at] = true;
  mat z1(n);
  vorx::invit(n, h, wr, wi, std::span<bool>(one, n), 1, m, z1, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(m, 1);
  double res = 0;
  for (int i = 0; i < n; ++i) {
    double s = -wr[real_at] * z1[i];
    for (int k = 0; k < n; ++k) s += at(h, n, i, k) * z1[k];
    res = std::max(res, std::fabs(s));
  }
  EXPECT_LT(res, 1e-12);
  vorx::invit(n, h, wr, wi, std::span<bool>(one, n), 0, m, z1, ierr);
  EXPECT_EQ(ierr, -(2 * n + 1));
  EXPECT_EQ(m, 0);
}

}  // namespace

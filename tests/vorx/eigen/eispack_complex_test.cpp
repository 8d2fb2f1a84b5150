// Complex general matrices: balancing, unitary Hessenberg reduction and the
// complex QR iteration, against a known complex spectrum (S D S^-1), the
// trace, Hermitian matrices (real spectrum) and A z = lambda z.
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

// Runs the complex eigenvalue routines on small matrices held as separate real and imaginary
// arrays, stored by columns. The drivers cg_qr and cg_lr are judged by their residuals, by a known
// spectrum or by each other, and the single steps (reduction, balancing, inverse iteration) are
// called directly. The routines may overwrite their matrix arguments, so a test that needs the
// input again keeps it and passes a copy. Eigenvalues come back in no agreed order, hence the
// sorting before two spectra are compared. Error text is stripped of trailing blanks before it is
// matched.
std::string trimmed(const std::string& s) {
  auto k = s.find_last_not_of(' ');
  return k == std::string::npos ? std::string() : s.substr(0, k + 1);
}

// max_j |A z_j - w_j z_j| / max_i |z_ij|.
double complex_residual(const mat& ar, const mat& ai, int n, const vec& wr, const vec& wi,
                        const mat& zr, const mat& zi) {
  double worst = 0.0;
  for (int j = 0; j < n; ++j) {
    // Dividing by the largest component makes the result independent of how a routine scales its
    // vectors.
    double zn = 0.0;
    for (int i = 0; i < n; ++i) zn = std::max(zn, std::hypot(at(zr, n, i, j), at(zi, n, i, j)));
    for (int i = 0; i < n; ++i) {
      // The sum starts at -w z and the row of A z is added to it, so what is left is the residual
      // itself.
      cplx s = -cplx(wr[j], wi[j]) * cplx(at(zr, n, i, j), at(zi, n, i, j));
      for (int k = 0; k < n; ++k)
        s += cplx(at(ar, n, i, k), at(ai, n, i, k)) * cplx(at(zr, n, k, j), at(zi, n, k, j));
      worst = std::max(worst, std::abs(s) / zn);
    }
  }
  return worst;
}

// Orders by real part and uses the imaginary part only on an exact tie. Two runs therefore pair up
// by index only if their real parts differ by more than rounding.
std::vector<cplx> sorted_values(const vec& wr, const vec& wi) {
  std::vector<cplx> v;
  for (std::size_t i = 0; i < wr.size(); ++i) v.emplace_back(wr[i], wi[i]);
  std::sort(v.begin(), v.end(), [](cplx a, cplx b) {
    return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
  });
  return v;
}

TEST(EispackComplexQr, KnownSpectrumBySimilarity) {
  // A = S D S^-1 with S real and D complex diagonal.
  const int n = 7;
  // The real parts are all different, at least 0.5 apart, so sorting by real part alone pairs
  // computed and expected values.
  const std::vector<cplx> d = {{-2, 1}, {-1, -3}, {0, 0.5}, {0.5, 0}, {1, 2}, {3, -1}, {4, 4}};
  mat s = random_matrix(n, n, 31);
  // Puts the diagonal between 2 and 4 while the other entries stay within 1 in size, which helps
  // to keep S well away from singular.
  for (int i = 0; i < n; ++i) at(s, n, i, i) += 3.0;
  // S^-1 by Gauss-Jordan.
  mat sinv = identity(n), sw = s;
  for (int k = 0; k < n; ++k) {
    // Takes the largest remaining entry of the column as pivot, which keeps the factors below
    // small; the row exchange has to be applied to both arrays.
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(sw, n, i, k)) > std::fabs(at(sw, n, p, k))) p = i;
    for (int j = 0; j < n; ++j) {
      std::swap(at(sw, n, p, j), at(sw, n, k, j));
      std::swap(at(sinv, n, p, j), at(sinv, n, k, j));
    }
    // Copied first because the loop overwrites the pivot itself when j reaches k; f below is
    // copied for the same reason.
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
  mat sdr = s, sdi = s;
  // Scaling column j by d[j] forms S D. As S is real, the real and imaginary parts of D can be
  // carried through separately.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      at(sdr, n, i, j) *= d[j].real();
      at(sdi, n, i, j) *= d[j].imag();
    }
  const mat ar0 = multiply(sdr, sinv, n, n, n), ai0 = multiply(sdi, sinv, n, n, n);
  for (bool matz : {true, false}) {
    mat ar = ar0, ai = ai0, zr(n * n), zi(n * n);
    vec wr(n), wi(n);
    std::int32_t ierr = -1;
    vorx::cg_qr(n, ar, ai, wr, wi, matz, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    const auto got = sorted_values(wr, wi);
    auto want = d;
    std::sort(want.begin(), want.end(), [](cplx a, cplx b) { return a.real() < b.real(); });
    for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(got[i] - want[i]), 1e-11) << i;
    if (matz) {
      EXPECT_LT(complex_residual(ar0, ai0, n, wr, wi, zr, zi), 1e-11);
    }
  }
}

TEST(EispackComplexQr, RandomAndHermitian) {
  for (int n : {1, 3, 10, 25}) {
    SCOPED_TRACE(n);
    const mat ar0 = random_matrix(n, n, 3u * n), ai0 = random_matrix(n, n, 3u * n + 1);
    mat ar = ar0, ai = ai0, zr(n * n), zi(n * n);
    vec wr(n), wi(n);
    std::int32_t ierr = -1;
    vorx::cg_qr(n, ar, ai, wr, wi, true, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    cplx trace = 0.0, sum = 0.0;
    for (int i = 0; i < n; ++i) {
      trace += cplx(at(ar0, n, i, i), at(ai0, n, i, i));
      sum += cplx(wr[i], wi[i]);
    }
    // The eigenvalues must add up to the trace, so a value that is lost or found twice shows up
    // here.
    EXPECT_LT(std::abs(sum - trace), 1e-12 * n);
    EXPECT_LT(complex_residual(ar0, ai0, n, wr, wi, zr, zi), 1e-12 * n);
    // The first call may have overwritten both arrays, so they are refilled before the run without
    // vectors.
    ar = ar0;
    ai = ai0;
    vec wr2(n), wi2(n);
    vorx::cg_qr(n, ar, ai, wr2, wi2, false, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    const auto a = sorted_values(wr, wi), b = sorted_values(wr2, wi2);
    for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(a[i] - b[i]), 1e-12 * n);
  }
  // A Hermitian matrix has real eigenvalues, the ones ch finds.
  const int n = 8;
  mat hr = random_symmetric(n, 61), hi = random_matrix(n, n, 62);
  // Mirrors the lower triangle with the opposite sign and clears the diagonal; with the symmetric
  // real part this makes H(i,j) the conjugate of H(j,i).
  for (int j = 0; j < n; ++j) {
    at(hi, n, j, j) = 0.0;
    for (int i = 0; i < j; ++i) at(hi, n, i, j) = -at(hi, n, j, i);
  }
  mat ar = hr, ai = hi, zr(n * n), zi(n * n);
  vec wr(n), wi(n), wh(n);
  std::int32_t ierr = -1;
  vorx::cg_qr(n, ar, ai, wr, wi, false, zr, zi, ierr);
  ASSERT_EQ(ierr, 0);
  ar = hr;
  ai = hi;
  vorx::ch(n, ar, ai, wh, false, zr, zi, ierr);
  ASSERT_EQ(ierr, 0);
  // Only wr is sorted, so ch has to return its values in ascending order. Losing the pairing with
  // wi is harmless because each wi is compared with zero.
  std::sort(wr.begin(), wr.end());
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(wr[i], wh[i], 1e-12);
    EXPECT_NEAR(wi[i], 0.0, 1e-12);
  }
}

TEST(EispackComplexQr, SmallCases) {
  const double h = std::sqrt(0.5);
  // Rotation: +i at position 1 with vector (i, 1)/sqrt2, -i with (-1, -i)/sqrt2.
  {
    // By columns this is the matrix with rows (0,-1) and (1,0).
    mat ar = {0.0, 1.0, -1.0, 0.0}, ai(4, 0.0), zr(4), zi(4);
    vec wr(2), wi(2);
    std::int32_t ierr = -1;
    vorx::cg_qr(2, ar, ai, wr, wi, true, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(wr[0], 0.0, 1e-15);
    EXPECT_NEAR(wi[0], 1.0, 1e-15);
    EXPECT_NEAR(wi[1], -1.0, 1e-15);
    // Entries 0 and 1 belong to the first vector, 2 and 3 to the second. An eigenvector may be
    // multiplied by any complex number of modulus 1, so this comparison also fixes the phase that
    // is returned.
    const double wzr[] = {0, h, -h, 0}, wzi[] = {h, 0, 0, -h};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(zr[i], wzr[i], 1e-15) << i;
      EXPECT_NEAR(zi[i], wzi[i], 1e-15) << i;
    }
  }
  // Triangular and defective blocks with zero records.
  struct tcase { mat hr; vec wr; mat zr; };
  // By columns, {1,0,1,2} has rows (1,1) and (0,2), and (1,1) is its vector for 2. In the second
  // case the value 2 has only one eigenvector: the zero difference 2 - 2 is replaced by a tiny
  // number during back substitution, so the second vector comes out almost equal to the first.
  const tcase cases[] = {
      {{1, 0, 1, 2}, {1, 2}, {1, 0, 1, 1}},
      {{2, 0, 1, 2}, {2, 2}, {1, 0, 1, 2.0000000000000005e-16}},
      {{2, 0, 0, 2}, {2, 2}, {1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    mat hr = c.hr, hi(4, 0.0), zr(4), zi(4);
    vec ur(2, 0.0), ui(2, 0.0), wr(2), wi(2);
    std::int32_t ierr = -1;
    vorx::comqr2(2, 1, 2, ur, ui, hr, hi, wr, wi, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    // The subdiagonal is zero from the start, so the values can be compared exactly, without a
    // tolerance.
    EXPECT_EQ(wr, c.wr);
    EXPECT_EQ(zr, c.zr);
    EXPECT_EQ(zi, mat(4, 0.0));
  }
  // One element: no sweep.
  mat ar = {3.0}, ai = {-2.0}, zr(1), zi(1);
  vec wr(1), wi(1);
  std::int32_t ierr = -1;
  vorx::cg_qr(1, ar, ai, wr, wi, true, zr, zi, ierr);
  EXPECT_EQ(wr[0], 3.0);
  EXPECT_EQ(wi[0], -2.0);
  EXPECT_EQ(zr[0], 1.0);
  EXPECT_EQ(zi[0], 0.0);
}

TEST(EispackComplexQr, ReductionAndBalancing) {
  // corth + cortb on the identity: A Q = Q H with Q unitary.
  const int n = 6;
  const mat ar0 = random_matrix(n, n, 71), ai0 = random_matrix(n, n, 72);
  mat hr = ar0, hi = ai0;
  vec ur(n), ui(n);
  vorx::corth(n, 1, n, hr, hi, ur, ui);
  mat qr = identity(n), qi(n * n, 0.0);
  vorx::cortb(n, 1, n, hr, hi, ur, ui, n, qr, qi);
  // corth leaves part of its transformation data below the subdiagonal and cortb reads it, so
  // these entries may be cleared only after cortb, yet before H enters the product.
  for (int j = 0; j < n; ++j)
    for (int i = j + 2; i < n; ++i) at(hr, n, i, j) = at(hi, n, i, j) = 0.0;
  double worst = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      cplx aq = 0.0, qh = 0.0;
      for (int k = 0; k < n; ++k) {
        aq += cplx(at(ar0, n, i, k), at(ai0, n, i, k)) * cplx(at(qr, n, k, j), at(qi, n, k, j));
        qh += cplx(at(qr, n, i, k), at(qi, n, i, k)) * cplx(at(hr, n, k, j), at(hi, n, k, j));
      }
      worst = std::max(worst, std::abs(aq - qh));
    }
  EXPECT_LT(worst, 1e-14 * n);

  // Row 2 is zero off the diagonal only in its real part, so it is not
  // isolated; row 1 is, and moves to the bottom (scale(2) = 1).
  mat br = {1.0, 0.0, 0.0, 1.0}, bi = {0.0, 0.5, 0.0, 0.0};
  vec scale(2);
  std::int32_t low = 0, high = 0;
  vorx::cbal(2, br, bi, low, high, scale);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(scale[1], 1.0);
  // The entry 0.5i started at (2,1), array index 1; exchanging rows and columns 1 and 2 takes it
  // to (1,2), index 2.
  EXPECT_EQ(bi, (mat{0.0, 0.0, 0.5, 0.0}));
  // Now both off-diagonal entries are nonzero in their imaginary part, so nothing can be isolated
  // and the full range 1 to 2 remains.
  mat cr = {1.0, 0.0, 0.0, 1.0}, ci = {0.0, 0.5, 0.5, 0.0};
  vorx::cbal(2, cr, ci, low, high, scale);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 2);
}

TEST(EispackComplexQr, NaNRunsOutOfSweeps) {
  mat ar = {1, 2, 3, 4, std::nan(""), 6, 7, 8, 9}, ai(9, 0.0), zr(9), zi(9);
  vec wr(3), wi(3);
  std::int32_t ierr = 0;
  vorx::cg_qr(3, ar, ai, wr, wi, true, zr, zi, ierr);
  // Eigenvalues are sought from the last to the first, and ierr gives the one being sought when
  // the sweeps ran out, so 3 of 3 means that none was found.
  EXPECT_EQ(ierr, 3);
  EXPECT_TRUE(vorx::err_eispack);
  EXPECT_EQ(trimmed(vorx::err_eispack_mess),
            " CG_QR - Fatal error!: Nonzero error return from COMQR2.");
}

TEST(EispackComplexLr, AgreesWithQrAndSatisfiesAz) {
  for (int n : {1, 4, 12, 20}) {
    SCOPED_TRACE(n);
    const mat ar0 = random_matrix(n, n, 7u * n), ai0 = random_matrix(n, n, 7u * n + 1);
    mat ar = ar0, ai = ai0, zr(n * n), zi(n * n);
    vec wr(n), wi(n);
    std::int32_t ierr = -1;
    vorx::cg_lr(n, ar, ai, wr, wi, true, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    // The bound is ten times wider than for cg_qr, since elimination steps can magnify rounding
    // errors where unitary ones do not.
    EXPECT_LT(complex_residual(ar0, ai0, n, wr, wi, zr, zi), 1e-11 * n);
    mat br = ar0, bi = ai0;
    vec qr(n), qi(n), lr(n), li(n);
    vorx::cg_qr(n, br, bi, qr, qi, false, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    br = ar0;
    bi = ai0;
    vorx::cg_lr(n, br, bi, lr, li, false, zr, zi, ierr);
    ASSERT_EQ(ierr, 0);
    // a against b compares the two methods; a against c also shows that asking cg_lr for vectors
    // leaves its eigenvalues the same.
    const auto a = sorted_values(qr, qi), b = sorted_values(lr, li), c = sorted_values(wr, wi);
    for (int i = 0; i < n; ++i) {
      EXPECT_LT(std::abs(a[i] - b[i]), 1e-11 * n);
      EXPECT_LT(std::abs(a[i] - c[i]), 1e-11 * n);
    }
  }
  // One element: Ar(1,1) comes back as the norm |re| + |im|.
  mat ar = {3.0}, ai = {-2.0}, zr(1), zi(1);
  vec wr(1), wi(1);
  std::int32_t ierr = -1;
  vorx::cg_lr(1, ar, ai, wr, wi, true, zr, zi, ierr);
  EXPECT_EQ(wr[0], 3.0);
  EXPECT_EQ(wi[0], -2.0);
  EXPECT_EQ(ar[0], 5.0);
  EXPECT_EQ(zr[0], 1.0);
}

TEST(EispackComplexLr, PivotBySizeNotModulus) {
  // Candidates 1.5 and 0.8 + 0.8i in column 1: the second has the larger
  // |re| + |im| (1.6) though the smaller modulus.
  mat ar = {1.0, 1.5, 0.8, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  mat ai = {0.0, 0.0, 0.8, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  std::vector<std::int32_t> piv(3, 0);
  vorx::comhes(3, 1, 3, ar, ai, piv);
  // Pivots are numbered from 1: row 3 was chosen, and the exchange brings 0.8 + 0.8i up to row 2,
  // checked next. Its modulus is about 1.13, so a choice by modulus would have kept 1.5.
  EXPECT_EQ(piv[1], 3);
  EXPECT_EQ(at(ar, 3, 1, 0), 0.8);
  EXPECT_EQ(at(ai, 3, 1, 0), 0.8);
}

TEST(EispackCinvit, VectorsOfAHessenbergMatrix) {
  const int n = 8;
  mat hr = random_matrix(n, n, 81), hi = random_matrix(n, n, 82);
  vec ur(n), ui(n);
  vorx::corth(n, 1, n, hr, hi, ur, ui);
  for (int j = 0; j < n; ++j)
    for (int i = j + 2; i < n; ++i) at(hr, n, i, j) = at(hi, n, i, j) = 0.0;
  // comqr works on a copy because cinvit and the residual still need the Hessenberg matrix.
  mat cr = hr, ci = hi;
  vec wr(n), wi(n);
  std::int32_t ierr = -1;
  vorx::comqr(n, 1, n, cr, ci, wr, wi, ierr);
  ASSERT_EQ(ierr, 0);
  // A plain array, because std::vector<bool> packs its elements and cannot be viewed as a span of
  // bool.
  bool sel[8];
  for (int i = 0; i < n; ++i) sel[i] = true;
  mat zr(n * n), zi(n * n);
  std::int32_t m = -1;
  // The eigenvalues go in exactly as comqr returned them; cinvit relies on that order to recognise
  // where the matrix splits, so they must not be sorted first.
  vorx::cinvit(n, hr, hi, wr, wi, std::span<const bool>(sel, n), n, m, zr, zi, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(m, n);
  // The vectors belong to the Hessenberg matrix, not to the random one it was reduced from, so the
  // residual is taken with hr and hi.
  EXPECT_LT(complex_residual(hr, hi, n, wr, wi, zr, zi), 1e-12);
  // The largest component is exactly 1.
  for (int j = 0; j < n; ++j) {
    double best = 0;
    int at_best = 0;
    for (int i = 0; i < n; ++i) {
      const double x = std::hypot(at(zr, n, i, j), at(zi, n, i, j));
      if (x > best) {
        best = x;
        at_best = i;
      }
    }
    // Exact equality holds because the vector is divided by this very component, which also leaves
    // its imaginary part at zero.
    EXPECT_EQ(at(zr, n, at_best, j), 1.0);
    EXPECT_EQ(at(zi, n, at_best, j), 0.0);
  }
  // No room at all.
  vorx::cinvit(n, hr, hi, wr, wi, std::span<const bool>(sel, n), 0, m, zr, zi, ierr);
  // Eight vectors are selected but there is room for none, which is reported as -(2 * 8 + 1) = -17
  // with no columns filled.
  EXPECT_EQ(ierr, -(2 * n + 1));
  EXPECT_EQ(m, 0);
}

}  // namespace

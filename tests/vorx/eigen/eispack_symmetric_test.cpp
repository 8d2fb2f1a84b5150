// Real symmetric and tridiagonal eigenproblems: the module frame, Householder
// reductions, the QL family, figi, bisection, inverse iteration, rational QR
// and their drivers, checked against A v = lambda v, orthonormality and
// known spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "tests/vorx/eigen/eigen_support.hpp"
#include "vorx/eigen/eispack.hpp"
#include "vorx/text_math/linear_algebra.hpp"

namespace {

using namespace eigen_test;
using vorx::err_eispack;
using vorx::err_eispack_mess;
using vec = std::vector<double>;
using ivec = std::vector<std::int32_t>;

std::string trimmed(const std::string& s) {
  auto k = s.find_last_not_of(' ');
  return k == std::string::npos ? std::string() : s.substr(0, k + 1);
}

void reset_pair() {
  err_eispack = false;
  err_eispack_mess.assign(150, ' ');
}

// Tridiagonal 2, -1 as d and e (e(1) unused).
void laplacian(int n, vec& d, vec& e) {
  d.assign(n, 2.0);
  e.assign(n, -1.0);
  e[0] = 0.0;
}

mat tridiagonal_dense(const vec& d, const vec& e) {
  const int n = static_cast<int>(d.size());
  mat a(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    at(a, n, i, i) = d[i];
    if (i > 0) at(a, n, i, i - 1) = at(a, n, i - 1, i) = e[i];
  }
  return a;
}

TEST(EispackFrame, PythagCdivCsroot) {
  struct pcase { double a, b, want; };
  const pcase pc[] = {{0, 0, 0}, {5, 0, 5}, {3, 4, 5.000000000000002}, {-3, 4, 5.000000000000002}};
  for (const auto& c : pc) EXPECT_EQ(vorx::eispack::pythag(c.a, c.b), c.want) << c.a << "," << c.b;
  // Far outside the range where squaring would survive.
  EXPECT_NEAR(vorx::eispack::pythag(1e300, 1e300) / 1e300, std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(vorx::eispack::pythag(1e-300, 1e-300) / 1e-300, std::sqrt(2.0), 1e-15);
  EXPECT_TRUE(std::isnan(vorx::eispack::pythag(std::nan(""), 1.0)));
  EXPECT_TRUE(std::isinf(vorx::eispack::pythag(HUGE_VAL, -HUGE_VAL)));
  // One source sees both: the general-purpose pythag keeps its own rounding.
  EXPECT_EQ(vorx::pythag(3.0, 4.0), 5.0);
  EXPECT_EQ(vorx::pythag(3.0f, 4.0f), 5.0f);

  double cr, ci;
  vorx::cdiv(1, 0, 0, 1, cr, ci);
  EXPECT_EQ(cr, 0.0);
  EXPECT_EQ(ci, -1.0);
  vorx::cdiv(3, 4, 1, 2, cr, ci);  // (3+4i)/(1+2i) = (11 - 2i)/5
  EXPECT_NEAR(cr, 2.2, 1e-15);
  EXPECT_NEAR(ci, -0.4, 1e-15);

  struct scase { double xr, xi, yr, yi; };
  const scase sc[] = {{-4, 0, 0, 2}, {0, 0, 0, 0}, {0, -2, 1, -1}, {3, 4, 2, 1}, {-3, -4, 1, -2}};
  for (const auto& c : sc) {
    double yr = 99, yi = 99;
    vorx::csroot(c.xr, c.xi, yr, yi);
    EXPECT_NEAR(yr, c.yr, 1e-15) << c.xr << "," << c.xi;
    EXPECT_NEAR(yi, c.yi, 1e-15) << c.xr << "," << c.xi;
  }
}

TEST(EispackFrame, PairStaysSetAfterSuccess) {
  reset_pair();
  vec a(3, 1.0), w(2), z(4);
  std::int32_t ierr = 0;
  vorx::rsp(2, 2, a, w, false, z, ierr);  // needs 3 places
  EXPECT_EQ(ierr, 40);
  ASSERT_TRUE(err_eispack);
  EXPECT_EQ(err_eispack_mess.size(), 150u);
  EXPECT_EQ(trimmed(err_eispack_mess), " RSP - Fatal error!: NV too small");
  mat s = random_symmetric(3, 1);
  vec w3(3), z3(9);
  vorx::rs(3, s, w3, true, z3, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(err_eispack);
  EXPECT_EQ(trimmed(err_eispack_mess), " RSP - Fatal error!: NV too small");
}

TEST(EispackTred, SmallCases) {
  // n = 2: one reflection of the off-diagonal element.
  mat a = {1.0, 3.0, 3.0, 2.0};
  vec d(2), e(2), e2(2), z(4);
  vorx::tred2(2, a, d, e, z);
  EXPECT_EQ(d, (vec{1.0, 2.0}));
  EXPECT_EQ(e[1], -3.0);
  EXPECT_EQ(z, (vec{-1.0, 0.0, 0.0, 1.0}));
  vorx::tred1(2, a, d, e, e2);
  EXPECT_EQ(d, (vec{1.0, 2.0}));
  EXPECT_EQ(e[1], -3.0);
  EXPECT_EQ(e2[1], 9.0);
  EXPECT_EQ(a, (mat{1.0, 6.0, 3.0, 2.0}));  // diagonal restored, row 2 keeps scale*u
  mat zb = identity(2);
  vorx::trbak1(2, a, e, 2, zb);  // the same reflection as tred2's
  EXPECT_EQ(zb, (mat{-1.0, 0.0, 0.0, 1.0}));

  std::vector<double> p = {1.0, 3.0, 2.0};
  vorx::tred3(2, 0, p, d, e, e2);
  EXPECT_EQ(d, (vec{1.0, 2.0}));
  EXPECT_EQ(e[1], -3.0);
  EXPECT_EQ(p[0], 0.0);
  EXPECT_EQ(p[1], 6.0);
  EXPECT_NEAR(p[2], 3.0 * std::sqrt(2.0), 1e-15);

  // Diagonal: every step skipped, identity transformation.
  mat g = {4.0, 0, 0, 0, -1.0, 0, 0, 0, 2.0};
  vec d3(3), e3(3);
  mat z3(9);
  vorx::tred2(3, g, d3, e3, z3);
  EXPECT_EQ(d3, (vec{4.0, -1.0, 2.0}));
  EXPECT_EQ(e3, (vec{0, 0, 0}));
  EXPECT_EQ(z3, identity(3));
}

// Reduction + QL against A v = lambda v for random matrices of several sizes,
// all paths of the full and packed drivers.
TEST(EispackDrivers, RandomSymmetric) {
  for (int n : {1, 2, 5, 17, 40}) {
    SCOPED_TRACE(n);
    const mat a0 = random_symmetric(n, 100u + n);
    mat a = a0;
    vec w(n), wv(n), wp(n), wpv(n);
    mat z(static_cast<std::size_t>(n) * n), zp(z.size());
    std::int32_t ierr = -1;
    vorx::rs(n, a, wv, true, z, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(a, a0);  // read only with vectors
    EXPECT_LT(eigen_residual(a0, n, wv, z, n), 1e-13 * n);
    EXPECT_LT(orthonormality_error(z, n, n), 1e-13 * n);
    EXPECT_TRUE(std::is_sorted(wv.begin(), wv.end()));
    double trace = 0;
    for (int i = 0; i < n; ++i) trace += at(a0, n, i, i);
    EXPECT_NEAR(std::accumulate(wv.begin(), wv.end(), 0.0), trace, 1e-12 * n);

    vorx::rs(n, a, w, false, z, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], wv[i], 1e-13 * n);

    vec p = pack_lower(a0, n);
    vorx::rsp(n, static_cast<int>(p.size()), p, wpv, true, zp, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_LT(eigen_residual(a0, n, wpv, zp, n), 1e-13 * n);
    EXPECT_LT(orthonormality_error(zp, n, n), 1e-13 * n);
    p = pack_lower(a0, n);
    vorx::rsp(n, static_cast<int>(p.size()), p, wp, false, zp, ierr);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(wp[i], wv[i], 1e-13 * n);

    // The smallest few by inverse iteration.
    const int m = std::min(n, 4);
    a = a0;
    vec wm(n);
    mat zm(static_cast<std::size_t>(n) * m);
    vorx::rsm(n, a, wm, m, zm, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(wm[i], wv[i], 1e-13 * n);
    EXPECT_LT(eigen_residual(a0, n, wm, zm, m), 1e-12 * n);
    EXPECT_LT(orthonormality_error(zm, n, m), 1e-12 * n);

    // The largest few by rational QR, descending, with vectors.
    p = pack_lower(a0, n);
    vec wr(n);
    mat zr(static_cast<std::size_t>(n) * m);
    vorx::rspp(n, static_cast<int>(p.size()), p, wr, true, zr, m, false, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < m; ++i) EXPECT_NEAR(wr[i], wv[n - 1 - i], 1e-12 * n);
    EXPECT_LT(eigen_residual(a0, n, wr, zr, m), 1e-12 * n);
    EXPECT_LT(orthonormality_error(zr, n, m), 1e-12 * n);
  }
}

// Every QL variant on the 2,-1 matrix, whose spectrum is known in closed form.
TEST(EispackTql, LaplacianSpectrum) {
  const int n = 25;
  const vec want = laplacian_spectrum(n);
  enum { t1, t2, trat, im1, im2 };
  for (int kind : {t1, t2, trat, im1, im2}) {
    SCOPED_TRACE(kind);
    vec d, e;
    laplacian(n, d, e);
    mat z = identity(n);
    std::int32_t ierr = -1;
    switch (kind) {
      case t1: vorx::tql1(n, d, e, ierr); break;
      case t2: vorx::tql2(n, d, e, z, ierr); break;
      case trat: {
        vec e2(n, 1.0);
        vorx::tqlrat(n, d, e2, ierr);
        break;
      }
      case im1: vorx::imtql1(n, d, e, ierr); break;
      case im2: vorx::imtql2(n, d, e, z, ierr); break;
    }
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(d[i], want[i], 1e-14) << i;
    if (kind == t2 || kind == im2) {
      vec d0, e0;
      laplacian(n, d0, e0);
      EXPECT_LT(eigen_residual(tridiagonal_dense(d0, e0), n, d, z, n), 1e-14 * n);
      EXPECT_LT(orthonormality_error(z, n, n), 1e-14 * n);
    }
  }
}

TEST(EispackTql, DiagonalIsSortedWithPermutedVectors) {
  vec d = {3.0, -1.0, 2.0, -1.0}, e(4, 0.0);
  mat z = identity(4);
  std::int32_t ierr = -1;
  vorx::rst(4, d, e, true, z, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(d, (vec{-1.0, -1.0, 2.0, 3.0}));
  // Equal values keep their original order: rows 2 and 4, then 3, then 1.
  const int rows[] = {1, 3, 2, 0};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(at(z, 4, rows[j], j), 1.0) << j;
}

TEST(EispackTql, ImtqlvBlocksAndUntouchedInput) {
  // Two blocks: rows 1-2 with eigenvalues 4 and 6, rows 3-4 with 0.5 and 1.5.
  const vec d = {5.0, 5.0, 1.0, 1.0};
  const vec e = {0.0, 1.0, 0.0, 0.5};
  vec e2 = {0.0, 1.0, 0.0, 0.25}, w(4);
  ivec ind(4);
  std::int32_t ierr = -1;
  vec dc = d, ec = e;
  vorx::imtqlv(4, dc, ec, e2, w, ind, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(dc, d);
  EXPECT_EQ(ec, e);
  const vec want = {0.5, 1.5, 4.0, 6.0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], want[i], 1e-14);
  EXPECT_EQ(ind, (ivec{2, 2, 1, 1}));
  EXPECT_EQ(e2[2], 0.0);
}

// T = D^-1 S D with S the 2,-1 matrix: eigenvalues of S, eigenvectors of T.
TEST(EispackFigi, SimilarNonSymmetricTridiagonal) {
  const int n = 6;
  const double dg[] = {1.0, 2.0, 0.5, 3.0, 1.5, 0.25};
  vec t(3 * n, 0.0);
  mat tdense(n * n, 0.0);
  for (int i = 0; i < n; ++i) {
    t[n + i] = 2.0;
    at(tdense, n, i, i) = 2.0;
    if (i > 0) {
      t[i] = -dg[i - 1] / dg[i];          // T(i, i-1)
      at(tdense, n, i, i - 1) = t[i];
    }
    if (i < n - 1) {
      t[2 * n + i] = -dg[i + 1] / dg[i];  // T(i, i+1)
      at(tdense, n, i, i + 1) = t[2 * n + i];
    }
  }
  const vec want = laplacian_spectrum(n);
  vec w(n);
  mat z(n * n);
  std::int32_t ierr = -1;
  vorx::rt(n, t, w, true, z, ierr);
  ASSERT_EQ(ierr, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], want[i], 1e-14);
  EXPECT_LT(eigen_residual(tdense, n, w, z, n), 1e-13);
  vorx::rt(n, t, w, false, z, ierr);
  ASSERT_EQ(ierr, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], want[i], 1e-14);

  // figi + imtql2 from the identity + bakvec gives eigenvectors of T as well.
  vec d(n), e(n), e2(n);
  vorx::figi(n, t, d, e, e2, ierr);
  ASSERT_EQ(ierr, 0);
  mat zz = identity(n);
  vec ee = e;
  vorx::imtql2(n, d, ee, zz, ierr);
  ASSERT_EQ(ierr, 0);
  vorx::bakvec(n, t, e, n, zz, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_LT(eigen_residual(tdense, n, d, zz, n), 1e-13);
}

TEST(EispackFigi, ErrorCodes) {
  const int n = 4;
  struct fcase { int row; double sub, super; int figi_code, figi2_code; const char* why; };
  const fcase cases[] = {
      {2, 1.0, -1.0, n + 2, n + 2, "negative product"},
      {3, 0.0, 1.0, -(3 * n + 3), 2 * n + 3, "zero product, one factor non-zero"},
      {3, 0.0, 0.0, 0, 0, "both factors zero: a split"},
  };
  for (const auto& c : cases) {
    vec t(3 * n, 1.0);
    t[c.row - 1] = c.sub;                 // t(row, 1)
    t[2 * n + c.row - 2] = c.super;       // t(row-1, 3)
    vec d(n), e(n), e2(n), z(n * n);
    std::int32_t ierr = 99;
    vorx::figi(n, t, d, e, e2, ierr);
    EXPECT_EQ(ierr, c.figi_code) << c.why;
    vorx::figi2(n, t, d, e, z, ierr);
    EXPECT_EQ(ierr, c.figi2_code) << c.why;
    if (c.figi2_code == 0) {
      EXPECT_EQ(z[(c.row - 1) * (n + 1)], 1.0) << c.why;  // scaling restarts
    }
    reset_pair();
    vec w(n);
    vorx::rt(n, t, w, false, z, ierr);
    EXPECT_EQ(ierr, c.figi_code) << c.why;
    EXPECT_EQ(err_eispack, c.figi_code != 0) << c.why;
    if (c.figi_code != 0) {
      EXPECT_EQ(trimmed(err_eispack_mess), " RT - Fatal error!: Error return from FIGI");
    }
  }
}

TEST(EispackBisect, IntervalsIndicesAndVectors) {
  const int n = 20;
  const vec want = laplacian_spectrum(n);
  vec d, e;
  laplacian(n, d, e);
  vec e2(n, 1.0), w(n);
  ivec ind(n);
  std::int32_t m = -1, ierr = -1;
  double eps1 = 0.0;
  // The interval [want[3], want[8]) holds eigenvalues 4..8 (1-based).
  const double lb = 0.5 * (want[2] + want[3]), ub = 0.5 * (want[7] + want[8]);
  vorx::bisect(n, eps1, d, e, e2, lb, ub, n, m, w, ind, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(m, 5);
  EXPECT_LT(eps1, 0.0);  // the default tolerance is handed back negated
  for (int i = 0; i < m; ++i) EXPECT_NEAR(w[i], want[3 + i], 1e-14);

  // Too few places.
  std::int32_t m2 = 0;
  vorx::bisect(n, eps1, d, e, e2, lb, ub, 4, m2, w, ind, ierr);
  EXPECT_EQ(ierr, 3 * n + 1);
  EXPECT_EQ(m2, 5);

  // By index: the 3rd to 7th smallest, then their vectors.
  vec wt(5);
  ivec indt(5);
  double tlb = 0, tub = 0;
  eps1 = 0.0;
  vorx::tridib(n, eps1, d, e, e2, tlb, tub, 3, 5, wt, indt, ierr);
  ASSERT_EQ(ierr, 0);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(wt[i], want[2 + i], 1e-14);
  EXPECT_LT(tlb, want[2]);
  EXPECT_GT(tlb, want[1]);
  EXPECT_GT(tub, want[6]);
  EXPECT_LT(tub, want[7]);
  mat z(n * 5);
  vorx::tinvit(n, d, e, e2, 5, wt, indt, z, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_LT(eigen_residual(tridiagonal_dense(d, e), n, wt, z, 5), 1e-13);
  EXPECT_LT(orthonormality_error(z, n, 5), 1e-13);

  // All of them by index: bounds are the widened Gerschgorin ones.
  vec wa(n);
  ivec inda(n);
  vorx::tridib(n, eps1, d, e, e2, tlb, tub, 1, n, wa, inda, ierr);
  ASSERT_EQ(ierr, 0);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(wa[i], want[i], 1e-14);
  EXPECT_LT(tlb, 0.0);
  EXPECT_GT(tub, 4.0);
}

TEST(EispackBisect, BlocksTiesAndEnds) {
  // Rows 1, 2 | 3 | 4, 5: the single-row block gives 2 exactly.
  const vec d = {2.0, 2.0, 2.0, 2.0, 2.0};
  const vec e = {0.0, 1.0, 0.0, 0.0, 1.0};
  vec e2 = {0.0, 1.0, 0.0, 0.0, 1.0}, w(5);
  ivec ind(5);
  std::int32_t m = 0, ierr = -1;
  double eps1 = 1e-14;
  vorx::bisect(5, eps1, d, e, e2, 1.0, 3.5, 5, m, w, ind, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(m, 5);  // 1 and 3 from each 2-by-2 block (1 is on lb), and 2
  const vec want = {1.0, 1.0, 2.0, 3.0, 3.0};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(w[i], want[i], 1e-13) << i;
  EXPECT_EQ(w[2], 2.0);
  EXPECT_EQ(ind, (ivec{1, 3, 2, 1, 3}));  // ties: upper block first
  // ub = 3 excludes the eigenvalues at 3.
  vorx::bisect(5, eps1, d, e, e2, 1.0, 3.0, 5, m, w, ind, ierr);
  EXPECT_EQ(m, 3);
  // lb >= ub: nothing found.
  vorx::bisect(5, eps1, d, e, e2, 3.0, 1.0, 5, m, w, ind, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_LE(m, 0);

  // NaN data end in finite time.
  const vec dn = {2.0, std::nan(""), 2.0};
  const vec en = {0.0, 1.0, 1.0};
  vec e2n = {0.0, 1.0, 1.0}, wn(3);
  ivec indn(3);
  double epsn = 0.0, lbn = 0, ubn = 0;
  vorx::bisect(3, epsn, dn, en, e2n, -10.0, 10.0, 3, m, wn, indn, ierr);
  vorx::tridib(3, epsn, dn, en, e2n, lbn, ubn, 2, 1, wn, indn, ierr);
  EXPECT_NE(ierr, 0);

  EXPECT_EQ(vorx::sturm_sequence(d, e, e2, 5, 4, 3, 0.0), 3);
  EXPECT_EQ(vorx::sturm_sequence(d, e, e2, 5, 1, 5, 2.5), 3);  // 1, 1, 2 below 2.5
  // An exactly zero pivot: 2 - 2 = 0 at row 1; no division by zero.
  EXPECT_EQ(vorx::sturm_sequence(d, e, e2, 5, 1, 2, 2.0), 1);
}

TEST(EispackRatqr, ExtremesOfTheLaplacian) {
  const int n = 15;
  const vec want = laplacian_spectrum(n);
  for (bool smallest : {true, false}) {
    vec d, e;
    laplacian(n, d, e);
    vec e2(n, 1.0), w(n), bd(n);
    ivec ind(n);
    double eps1 = 0.0;
    std::int32_t ierr = -1;
    vorx::ratqr(n, eps1, d, e, e2, 4, w, ind, bd, smallest, 0, ierr);
    ASSERT_EQ(ierr, 0) << smallest;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(w[i], smallest ? want[i] : want[n - 1 - i], 1e-13) << smallest << i;
    EXPECT_EQ(e2[0], smallest ? 0.0 : 2.0);
    EXPECT_TRUE(std::is_sorted(bd.begin(), bd.begin() + 4));
    // The order flag lets tinvit take the list as it comes.
    mat z(n * 4);
    vorx::tinvit(n, d, e, e2, 4, w, ind, z, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_LT(eigen_residual(tridiagonal_dense(d, e), n, w, z, 4), 1e-13);
  }
  // Claimed positive definite while it is not.
  vec d(n, -1.0), e(n, 0.1), e2(n, 0.01), w(n), bd(n);
  ivec ind(n);
  double eps1 = 0.0;
  std::int32_t ierr = 0;
  vorx::ratqr(n, eps1, d, e, e2, 2, w, ind, bd, true, 1, ierr);
  EXPECT_EQ(ierr, 6 * n + 1);
}

TEST(EispackTinvit, DoubleEigenvalueInOneBlock) {
  // Couplings far below the precision: the eigenvalue 1 is double to working
  // precision inside one block, and the second vector must still come out
  // orthogonal to the first.
  const vec d = {1.0, 1.0, 5.0};
  const vec e = {0.0, 1e-20, 1e-20};
  vec e2 = {0.0, 1e-40, 1e-40};
  const vec w = {1.0, 1.0};
  const ivec ind = {1, 1};
  mat z(6);
  std::int32_t ierr = -1;
  vorx::tinvit(3, d, e, e2, 2, w, ind, z, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_LT(orthonormality_error(z, 3, 2), 1e-12);
}

// A random symmetric band matrix, dense and in band storage.
void random_band(int n, int mb, unsigned seed, mat& dense, vec& band) {
  dense = random_symmetric(n, seed);
  band.assign(static_cast<std::size_t>(n) * mb, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      if (i - j >= mb || j - i >= mb) at(dense, n, i, j) = 0.0;
      else if (i >= j) band[static_cast<std::size_t>(mb - 1 - (i - j)) * n + i] = at(dense, n, i, j);
    }
}

TEST(EispackBand, RsbAgainstDense) {
  // n = 70 passes k = 64, where the rotation scales are renormalised.
  for (int mb : {1, 2, 3, 6, 70}) {
    SCOPED_TRACE(mb);
    const int n = 70;
    mat dense;
    vec band;
    random_band(n, mb, 40u + mb, dense, band);
    mat a = dense, zd;
    vec wd(n);
    std::int32_t ierr = -1;
    vorx::rs(n, a, wd, false, zd, ierr);
    ASSERT_EQ(ierr, 0);
    vec b = band, w(n);
    mat z(n * n);
    vorx::rsb(n, mb, b, w, true, z, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], wd[i], 1e-12) << i;
    EXPECT_LT(eigen_residual(dense, n, w, z, n), 1e-12);
    EXPECT_LT(orthonormality_error(z, n, n), 1e-12);
    b = band;
    vorx::rsb(n, mb, b, w, false, z, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], wd[i], 1e-12) << i;
  }
  struct bcase { int mb; const char* mess; };
  const bcase bad[] = {{0, " RSB - Fatal error!: MB <= 0"}, {4, " RSB - Fatal error!: N < MB"}};
  for (const auto& c : bad) {
    vec b(12, 1.0), w(3, 9.0), z(9);
    std::int32_t ierr = 0;
    vorx::rsb(3, c.mb, b, w, false, z, ierr);
    EXPECT_EQ(ierr, 36);
    EXPECT_EQ(trimmed(err_eispack_mess), c.mess);
    EXPECT_EQ(w, vec(3, 9.0));
  }
}

TEST(EispackTsturm, IntervalVectorsAndBlockOrder) {
  const int n = 16;
  const vec want = laplacian_spectrum(n);
  vec d, e;
  laplacian(n, d, e);
  vec e2(n, 1.0), w(n);
  mat z(n * n);
  std::int32_t m = 0, ierr = -1;
  double eps1 = 0.0;
  vorx::tsturm(n, eps1, d, e, e2, want[5], 0.5 * (want[10] + want[11]), n, m, w, z, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(m, 6);  // want[5] itself lies on lb and is included
  for (int i = 0; i < m; ++i) EXPECT_NEAR(w[i], want[5 + i], 1e-14);
  EXPECT_LT(eigen_residual(tridiagonal_dense(d, e), n, w, z, m), 1e-13);
  EXPECT_LT(orthonormality_error(z, n, m), 1e-13);

  // Blocks keep their order: 5 from the upper one-row block, then 1.
  vec d2 = {5.0, 1.0}, e2b = {0.0, 0.0}, w2(2);
  const vec ez = {0.0, 0.0};
  mat z2(4);
  vorx::tsturm(2, eps1, d2, ez, e2b, 0.0, 10.0, 2, m, w2, z2, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(w2, (vec{5.0, 1.0}));
  EXPECT_EQ(z2, identity(2));

  vorx::tsturm(n, eps1, d, e, e2, 0.0, 4.0, 3, m, w, z, ierr);
  EXPECT_EQ(ierr, 3 * n + 1);
  EXPECT_EQ(m, n);
}

TEST(EispackBand, BqrDeflatesToAllEigenvalues) {
  for (int mb : {1, 2, 4}) {
    SCOPED_TRACE(mb);
    const int n = 12;
    mat dense;
    vec band;
    random_band(n, mb, 70u + mb, dense, band);
    mat a = dense, zd;
    vec wd(n);
    std::int32_t ierr = -1;
    vorx::rs(n, a, wd, false, zd, ierr);
    ASSERT_EQ(ierr, 0);
    vec found;
    double t = 0.0, r = 0.0, r_prev = 0.0;
    for (int order = n; order >= 1; --order) {
      vorx::bqr(n, order, mb, band, t, r, ierr);
      ASSERT_EQ(ierr, 0) << order;
      EXPECT_GE(r, r_prev);
      r_prev = r;
      found.push_back(t);
    }
    std::sort(found.begin(), found.end());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(found[i], wd[i], 1e-12) << i;
  }
}

TEST(EispackBand, BandvVectorsAndSystems) {
  const int n = 15, mb = 3;
  mat dense;
  vec band;
  random_band(n, mb, 90, dense, band);
  mat a = dense, zd;
  vec w(n);
  std::int32_t ierr = -1;
  vorx::rs(n, a, w, false, zd, ierr);
  ASSERT_EQ(ierr, 0);
  mat z(n * n);
  vorx::bandv(n, mb, band, 0.0, n, w, z, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_LT(eigen_residual(dense, n, w, z, n), 1e-12);
  EXPECT_LT(orthonormality_error(z, n, 3), 1e-10);

  // Shifted systems (A - s I) x = b, symmetric and in non-symmetric storage.
  const vec shifts = {0.3, -1.7};
  const mat rhs = random_matrix(n, 2, 91);
  // The non-symmetric matrix: the upper band of A scaled by 1.5.
  mat skew = dense;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) at(skew, n, i, j) *= 1.5;
  vec nonsym(static_cast<std::size_t>(n) * (2 * mb - 1), 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < mb; ++k) {
      nonsym[static_cast<std::size_t>(k) * n + i] = band[static_cast<std::size_t>(k) * n + i];
      if (k >= 1 && i + k < n) {  // super-diagonal k in column mb + k, rows 1..n-k
        nonsym[static_cast<std::size_t>(mb - 1 + k) * n + i] = at(skew, n, i, i + k);
      }
    }
  for (double e21 : {1.0, -1.0}) {
    mat x = rhs;
    vorx::bandv(n, e21 > 0 ? mb : 2 * mb - 1, e21 > 0 ? band : nonsym, e21, 2, shifts, x, ierr);
    ASSERT_EQ(ierr, 0) << e21;
    const mat& amat = e21 > 0 ? dense : skew;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) {
        double s = -shifts[c] * at(x, n, i, c) - at(rhs, n, i, c);
        for (int k = 0; k < n; ++k) s += at(amat, n, i, k) * at(x, n, k, c);
        EXPECT_NEAR(s, 0.0, 1e-12) << e21 << "," << c << "," << i;
      }
  }
  // A diagonal matrix: unit vectors.
  vec diag = {1.0, 3.0, 2.0}, wd = {1.0, 2.0, 3.0};
  mat zz(9);
  vorx::bandv(3, 1, diag, 0.0, 3, wd, zz, ierr);
  ASSERT_EQ(ierr, 0);
  const int rows[] = {0, 2, 1};
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(std::fabs(at(zz, 3, rows[j], j)), 1.0, 1e-14) << j;
}

}  // namespace

// vorx/eigen/eispack_band_qr.cpp: one eigenvalue at a time of a symmetric
// band matrix by shifted QR with deflation (bqr), and eigenvectors or
// solutions of shifted band systems by inverse iteration (bandv).
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// One Householder QR step A = QR, A <- RQ on the order-n symmetric band of
// half width m (m sub-diagonals), done on an expanded copy whose loops stay
// inside the band and its fill-in.
void band_qr_step(int n, int mb, int m, rmat a) {
  // Each step allocates a dense n-by-n copy: R fills up to 2m places above the diagonal, more than
  // the band array can hold.
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> full(nn * nn, 0.0);
  rmat h(full.data(), n);
  for (int i = 1; i <= n; ++i)
    for (int j = std::max(1, i - m); j <= i; ++j) h(i, j) = h(j, i) = a(i, mb - (i - j));
  // us keeps m + 1 entries per reflector and hs its divisor. A divisor of 0 marks a column that
  // got no reflector, which the second pass must skip too.
  std::vector<double> us(nn * static_cast<std::size_t>(m + 1), 0.0), hs(nn, 0.0);
  auto u = [&](int col, int k) -> double& {
    return us[static_cast<std::size_t>(col - 1) * (m + 1) + k];
  };
  for (int ii = 1; ii <= n; ++ii) {
    const int last = std::min(n, ii + m);
    double scale = 0.0;
    for (int k = ii; k <= last; ++k) scale += std::fabs(h(k, ii));
    hs[ii - 1] = 0.0;
    if (scale == 0.0) continue;
    double s = 0.0;
    for (int k = ii; k <= last; ++k) {
      const double x = h(k, ii) / scale;
      s += x * x;
    }
    s *= scale * scale;
    const double f = h(ii, ii);
    // g takes the sign opposite to f so that f - g does not cancel. For the column (3, 4), s = 25,
    // g = -5, hh = 40 and u = (8, 4), which maps the column to (-5, 0).
    const double g = f >= 0.0 ? -std::sqrt(s) : std::sqrt(s);
    const double hh = s - f * g;
    if (hh == 0.0) continue;
    u(ii, 0) = f - g;
    for (int k = ii + 1; k <= last; ++k) u(ii, k - ii) = h(k, ii);
    hs[ii - 1] = hh;
    h(ii, ii) = g;
    for (int k = ii + 1; k <= last; ++k) h(k, ii) = 0.0;
    for (int j = ii + 1; j <= std::min(n, ii + 2 * m); ++j) {
      double t = 0.0;
      for (int k = ii; k <= last; ++k) t += u(ii, k - ii) * h(k, j);
      t /= hh;
      for (int k = ii; k <= last; ++k) h(k, j) -= t * u(ii, k - ii);
    }
  }
  // The reflectors are applied from the right in the order they were made, giving R Q. Rows above
  // ii - 2m have no entries in the columns touched.
  for (int ii = 1; ii <= n; ++ii) {
    const double hh = hs[ii - 1];
    if (hh == 0.0) continue;
    const int last = std::min(n, ii + m);
    for (int i = std::max(1, ii - 2 * m); i <= last; ++i) {
      double t = 0.0;
      for (int k = ii; k <= last; ++k) t += h(i, k) * u(ii, k - ii);
      t /= hh;
      for (int k = ii; k <= last; ++k) h(i, k) -= t * u(ii, k - ii);
    }
  }
  // R Q is symmetric again: keep its lower band.
  for (int i = 1; i <= n; ++i)
    for (int j = std::max(1, i - m); j <= i; ++j) a(i, mb - (i - j)) = h(i, j);
}

}  // namespace

// t sums the shifts taken off the diagonal, so if it starts at 0 it returns an eigenvalue of the
// original matrix. The array stays shifted by t: to find the next one, pass the same array, t and
// r with n reduced by one.
void bqr(int nm, int n, int mb, eig_vec a_, double& t, double& r, std::int32_t& ierr) {
  rmat a(a_, nm);
  ierr = 0;
  const int m1 = std::min(mb, n);
  const int m = m1 - 1;
  // If n is less than mb, the first mz columns lie outside the matrix: mb = 3 and n = 2 give m = 1
  // and mz = 1.
  const int mz = mb - m1;
  int its = 0;
  double g = 0.0;
  for (;;) {
    g = a(n, mb);
    if (m == 0) break;
    double f = 0.0;
    for (int k = 1; k <= m; ++k) f += std::fabs(a(n, k + mz));
    if (its == 0) r = std::max(r, f);
    // Converged once f, the off-diagonal sum of the last row, vanishes in rounding against r.
    if (r + f <= r) break;
    if (its == 30) {
      ierr = n;
      return;
    }
    ++its;
    // Unshifted while the last row is still large against r, early on.
    if (f <= 0.25 * r || its >= 5) {
      f = a(n, mb - 1);
      if (f != 0.0) {
        // The shift is the eigenvalue of the trailing 2-by-2 block nearer its last diagonal
        // element. For diagonal 3, 0 and off-diagonal 2, q = 0.75 and s = 1.25, so g = 0 - 2 / 2 =
        // -1; the other eigenvalue is 4.
        const double q = (a(n - 1, mb) - g) / (2.0 * f);
        const double s = eispack::pythag(q, 1.0);
        g = q >= 0.0 ? g - f / (q + s) : g - f / (q - s);
      }
      t += g;
      for (int i = 1; i <= n; ++i) a(i, mb) -= g;
    }
    band_qr_step(n, mb, m, a);
  }
  t += g;
  for (int i = 1; i <= n; ++i) a(i, mb) -= g;
  for (int k = 1; k <= m1; ++k) a(n, k + mz) = 0.0;
}

void bandv(int n, int mbw, eig_cvec a_, double e21, int m, eig_cvec w_, eig_vec z_,
           std::int32_t& ierr) {
  ierr = 0;
  if (m == 0) return;
  cmat a(a_, n);
  cvec w(w_);
  rmat z(z_, n);
  const int mb = e21 < 0.0 ? (mbw + 1) / 2 : mbw;
  const int m1 = mb - 1;
  // 1 for ascending and -1 for descending eigenvalues, 0 for linear systems.
  const double order = 1.0 - std::fabs(e21);
  // Row i of the shifted band with its pivoting fill-in: columns i-m1 .. i+2 m1.
  const int width = 3 * m1 + 1;
  std::vector<double> band(static_cast<std::size_t>(n) * width), vec_(n);
  auto W = [&](int i, int j) -> double& {
    return band[static_cast<std::size_t>(i - 1) * width + (j - i + m1)];
  };
  rvec v(vec_.data());
  double norm = 0.0, eps2 = 0.0, eps3 = 0.0, eps4 = 0.0, uk = 0.0, x0 = 0.0;
  int group = 0;
  // A(i, j) of the band matrix, j within m1 of i.
  auto element = [&](int i, int j) {
    if (j <= i) return a(i, mb - (i - j));
    if (e21 < 0.0) return a(i, mb + (j - i));
    return a(j, mb - (j - i));
  };
  for (int r = 1; r <= m; ++r) {
    int its = 1;
    double x1 = w(r);
    if (r == 1) {
      norm = 0.0;
      for (int j = 1; j <= mb; ++j) {
        double s = 0.0;
        for (int i = mb + 1 - j; i <= n; ++i) s += std::fabs(a(i, j));
        if (e21 < 0.0) {
          const int k = mb - j;
          for (int i = 1; i <= n - k; ++i) s += std::fabs(a(i, mb + k));
        }
        // The norm is the largest absolute sum along a diagonal, not along a row. In the
        // non-symmetric case both triangles are added together, hence the halving below.
        norm = std::max(norm, s);
      }
      if (e21 < 0.0) norm *= 0.5;
      if (norm == 0.0) norm = 1.0;
      eps2 = 1.0e-3 * norm * std::fabs(order);
      eps3 = machep * norm;
      uk = std::sqrt(static_cast<double>(n));
      eps4 = uk * eps3;
      group = 0;
    } else if (std::fabs(x1 - x0) >= eps2) {
      group = 0;
    } else {
      ++group;
      // Equal eigenvalues would give equal factors and the same vector, so shifts are kept
      // strictly in order: ascending 1, 1, 1 becomes 1, 1 + eps3, 1 + 2 eps3. This relies on w
      // being sorted as e21 says.
      if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
    }
    std::fill(band.begin(), band.end(), 0.0);
    for (int i = 1; i <= n; ++i) {
      for (int j = std::max(1, i - m1); j <= std::min(n, i + m1); ++j) W(i, j) = element(i, j);
      W(i, i) -= x1;
      v(i) = order == 0.0 ? z(i, r) : eps4;
    }
    for (int i = 1; i <= n - 1 && m1 > 0; ++i) {
      const int last = std::min(n, i + m1);
      int p = i;
      for (int k = i + 1; k <= last; ++k)
        if (std::fabs(W(k, i)) >= std::fabs(W(p, i))) p = k;
      const int right = std::min(n, i + 2 * m1);
      if (p != i) {
        for (int j = i; j <= right; ++j) std::swap(W(i, j), W(p, j));
        if (order == 0.0) std::swap(v(i), v(p));
      }
      // A zero pivot after the row search means the column below is zero too; back substitution
      // deals with the pivot.
      if (W(i, i) == 0.0) continue;
      for (int k = i + 1; k <= last; ++k) {
        const double f = W(k, i) / W(i, i);
        W(k, i) = 0.0;
        for (int j = i + 1; j <= right; ++j) W(k, j) -= f * W(i, j);
        if (order == 0.0) v(k) -= f * v(i);
      }
    }
    for (;;) {
      for (int i = n; i >= 1; --i) {
        double s = v(i);
        for (int j = i + 1; j <= std::min(n, i + 2 * m1); ++j) s -= W(i, j) * v(j);
        double piv = W(i, i);
        if (std::fabs(piv) < eps3) {
          // A nearly singular system is flagged but its solution is still stored.
          if (order == 0.0) ierr = -r;
          piv = dsign(eps3, piv);
        }
        v(i) = s / piv;
      }
      if (order == 0.0) {
        for (int i = 1; i <= n; ++i) z(i, r) = v(i);
        break;
      }
      // Vectors of close eigenvalues are not orthogonal by themselves, so the group's earlier
      // columns are projected out; these must already be in z.
      for (int j = r - group; j <= r - 1; ++j) {
        double xu = 0.0;
        for (int i = 1; i <= n; ++i) xu += v(i) * z(i, j);
        for (int i = 1; i <= n; ++i) v(i) -= xu * z(i, j);
      }
      double s1 = 0.0;
      for (int i = 1; i <= n; ++i) s1 += std::fabs(v(i));
      // The start vector is tiny, so growth to 0.1 shows that the shift is close to an eigenvalue.
      if (s1 >= 0.1) {
        double len = 0.0;
        for (int i = 1; i <= n; ++i) len = eispack::pythag(len, v(i));
        for (int i = 1; i <= n; ++i) z(i, r) = v(i) / len;
        break;
      }
      if (its >= n) {
        // The failed column is zeroed and the loop goes on, so ierr names the last failure.
        ierr = -r;
        for (int i = 1; i <= n; ++i) z(i, r) = 0.0;
        break;
      }
      // A new starting vector; the factors are reused.
      ++its;
      v(1) = eps4;
      for (int i = 2; i <= n; ++i) v(i) = eps4 / (uk + 1.0);
      // Each retry alters a different component. For n = 4, uk = 2 and the second try starts from
      // eps4 times (1, -5/3, 1/3, 1/3).
      v(its) -= eps4 * uk;
    }
    // The shift actually used is kept, not w(r), so pushed shifts accumulate.
    x0 = x1;
  }
}

}  // namespace vorx

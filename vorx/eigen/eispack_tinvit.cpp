// vorx/eigen/eispack_tinvit.cpp: eigenvectors of a symmetric tridiagonal
// matrix for given eigenvalues by inverse iteration (tinvit), and the m
// extreme eigenvalues by rational QR with Newton corrections (ratqr).
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

void tridiagonal_inverse_iteration::factor(cvec d, cvec e, int p, int q, double x1, double uk,
                                           double eps3) {
  rvec U1(u1_.data()), U2(u2_.data()), U3(u3_.data()), mult(mult_.data()), v1(vec_.data());
  double u = d(p) - x1;
  double v = p < q ? e(p + 1) : 0.0;
  for (int i = p; i <= q; ++i) v1(i) = uk;
  for (int i = p + 1; i <= q; ++i) {
    // The larger of e(i) and u becomes the pivot. With u = 1, v = 2, e(i) = 2, d(i) - x1 = 3,
    // e(i+1) = 1, the rows are swapped: U gets (2, 3, 1), the multiplier is 0.5, and the next u
    // and v are 0.5 and -0.5.
    if (std::fabs(e(i)) >= std::fabs(u)) {
      const double xu = u / e(i);
      mult(i) = xu;
      U1(i - 1) = e(i);
      U2(i - 1) = d(i) - x1;
      U3(i - 1) = i != q ? e(i + 1) : 0.0;
      u = v - xu * U2(i - 1);
      v = -xu * U3(i - 1);
    } else {
      const double xu = e(i) / u;
      mult(i) = xu;
      U1(i - 1) = u;
      U2(i - 1) = v;
      U3(i - 1) = 0.0;
      u = d(i) - x1 - xu * v;
      if (i != q) v = e(i + 1);
    }
  }
  // Since x1 approximates an eigenvalue, the last pivot may vanish; a tiny value keeps the
  // division in iterate defined.
  if (u == 0.0) u = eps3;
  U1(q) = u;
  U2(q) = 0.0;
  U3(q) = 0.0;
}

// Alternates back substitution and forward elimination for at most five rounds. The start is tiny,
// so a vector whose absolute sum reaches 1 has grown enough to be accepted. The vector stays
// unscaled and scale receives the factor for unit length; on failure scale is not touched.
bool tridiagonal_inverse_iteration::iterate(cvec e, int p, int q, rmat z,
                                            std::span<const int> against, double eps4, int& s,
                                            double& scale) {
  rvec U1(u1_.data()), U2(u2_.data()), U3(u3_.data()), mult(mult_.data()), v1(vec_.data());
  for (int its = 1;; ++its) {
    for (int i = q; i >= p; --i) {
      double t = v1(i);
      if (i + 1 <= q) t -= v1(i + 1) * U2(i);
      if (i + 2 <= q) t -= v1(i + 2) * U3(i);
      v1(i) = t / U1(i);
    }
    // Each projection is taken from the already reduced vector, which keeps close eigenvalues'
    // vectors orthogonal.
    for (int j : against) {
      double xu = 0.0;
      for (int i = p; i <= q; ++i) xu += v1(i) * z(i, j);
      for (int i = p; i <= q; ++i) v1(i) -= xu * z(i, j);
    }
    double norm = 0.0;
    for (int i = p; i <= q; ++i) norm += std::fabs(v1(i));
    if (norm >= 1.0) {
      double len = 0.0;
      for (int i = p; i <= q; ++i) len = eispack::pythag(len, v1(i));
      scale = 1.0 / len;
      return true;
    }
    if (its == 5) return false;
    if (norm == 0.0) {
      // A new starting direction for each restart.
      v1(s) = eps4;
      ++s;
      if (s > q) s = p;
    } else {
      const double xu = eps4 / norm;
      for (int i = p; i <= q; ++i) v1(i) *= xu;
    }
    for (int i = p + 1; i <= q; ++i) {
      // Equality marks an interchange exactly: without one, factor stored a pivot strictly larger
      // than e(i) in magnitude.
      if (U1(i - 1) == e(i)) std::swap(v1(i - 1), v1(i));
      v1(i) -= mult(i) * v1(i - 1);
    }
  }
}

void tinvit(int n, eig_cvec d_, eig_cvec e_, eig_cvec e2_, int m, eig_cvec w_, eig_civec ind_,
            eig_vec z_, std::int32_t& ierr) {
  ierr = 0;
  if (m == 0) return;
  cvec d(d_), e(e_), e2(e2_), w(w_);
  vec1<const std::int32_t> ind(ind_);
  rmat z(z_, n);
  tridiagonal_inverse_iteration it(n);
  std::vector<int> against;
  against.reserve(static_cast<std::size_t>(m));

  // An e2(1) of 0 means ascending eigenvalues and gives 1; a value of 2, as ratqr leaves for the
  // largest ones, gives -1.
  const double order = 1.0 - e2(1);
  int q = 0, tag = 0;
  double x0 = 0.0, eps2 = 0.0, eps3 = 0.0, eps4 = 0.0, uk = 0.0;
  do {
    const int p = q + 1;
    for (q = p; q < n; ++q)
      if (e2(q + 1) == 0.0) break;
    ++tag;
    int s = 0, group = 0;
    for (int r = 1; r <= m; ++r) {
      if (ind(r) != tag) continue;
      double x1 = w(r);
      double scale = 1.0;
      if (s == 0 && p == q) {
        // One-row block: its eigenvector is a unit vector.
        it.vec(p) = 1.0;
      } else {
        if (s == 0) {
          double norm = std::fabs(d(p));
          for (int i = p + 1; i <= q; ++i) norm = std::max(norm, std::fabs(d(i)) + std::fabs(e(i)));
          eps2 = 1.0e-3 * norm;
          eps3 = machep * norm;
          uk = static_cast<double>(q - p + 1);
          // For a block of four rows, eps4 is 4 eps3 and the starting element uk is 2 eps3.
          eps4 = uk * eps3;
          uk = eps4 / std::sqrt(uk);
          s = p;
          group = 0;
        } else if (std::fabs(x1 - x0) >= eps2) {
          group = 0;
        } else {
          ++group;
          // Equal or misordered values are pushed apart along the order.
          if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
        }
        it.factor(d, e, p, q, x1, uk, eps3);
        // The group's earlier members of this block, nearest first.
        against.clear();
        // group counts earlier columns with this tag, so the backward search finds enough of them
        // before running out.
        for (int j = r; static_cast<int>(against.size()) < group;) {
          do --j;
          while (ind(j) != tag);
          against.push_back(j);
        }
        if (!it.iterate(e, p, q, z, against, eps4, s, scale)) {
          ierr = -r;
          scale = 0.0;
        }
      }
      for (int i = 1; i <= n; ++i) z(i, r) = 0.0;
      for (int i = p; i <= q; ++i) z(i, r) = it.vec(i) * scale;
      // Keeps the value after any push, so a run of equal eigenvalues spreads step by step.
      x0 = x1;
    }
  } while (q < n);
}

// Finds the values one at a time from the low end: each QR sweep shifts by a Newton step, tot
// accumulates the shifts, and the converged value is moved to position k. On return bd holds
// accumulated error bounds and ind the block numbers.
void ratqr(int n, double& eps1, eig_cvec d_, eig_cvec e_, eig_vec e2_, int m, eig_vec w_,
           eig_ivec ind_, eig_vec bd_, bool smallest, int idef, std::int32_t& ierr) {
  cvec d(d_), e(e_);
  rvec e2(e2_), w(w_), bd(bd_);
  ivec ind(ind_);
  ierr = 0;
  int jdef = idef;
  for (int i = 1; i <= n; ++i) w(i) = d(i);
  if (!smallest) {
    // The largest eigenvalues of T are the smallest of -T.
    for (int i = 1; i <= n; ++i) w(i) = -w(i);
    jdef = -jdef;
  }
  e2(1) = 0.0;
  bd(1) = 0.0;
  ind(1) = 1;
  int block = 1;
  double q = n > 1 ? std::fabs(e(2)) : 0.0;
  // tot becomes a lower bound for the eigenvalues from row sums: d = (2, 2) with e(2) = 1 gives 1.
  double tot = std::min(w(1), w(1) - q);
  for (int i = 2; i <= n; ++i) {
    const double p = q;
    if (p <= machep * (std::fabs(d(i)) + std::fabs(d(i - 1)))) e2(i) = 0.0;
    bd(i) = e2(i);
    if (e2(i) == 0.0) ++block;
    ind(i) = block;
    q = i != n ? std::fabs(e(i + 1)) : 0.0;
    tot = std::min(w(i) - p - q, tot);
  }
  // For a matrix declared positive definite, a negative bound is replaced by zero and no shift is
  // needed.
  if (jdef == 1 && tot < 0.0) {
    tot = 0.0;
  } else {
    for (int i = 1; i <= n; ++i) w(i) -= tot;
  }

  double err = 0.0, s = 0.0;
  for (int k = 1; k <= m; ++k) {
    int i = n;
    double delta = 0.0, f = 0.0, qp = 0.0;
    for (;;) {
      tot += s;
      delta = w(n) - s;
      i = n;
      f = machep * std::fabs(tot);
      if (eps1 < f) eps1 = f;
      if (delta <= eps1) {
        if (delta < -eps1) {
          ierr = 6 * n + 1;
          return;
        }
        break;
      }
      for (int j = k + 1; j <= n; ++j) {
        const double t = machep * std::fabs(w(j) + w(j - 1));
        if (bd(j) <= t * t) bd(j) = 0.0;
      }
      f = bd(n) / delta;
      qp = delta + f;
      double p = 1.0;
      bool converged = false;
      for (i = n - 1; i >= k; --i) {
        const double qq = w(i) - s - f;
        const double r = qq / qp;
        p = p * r + 1.0;
        const double ep = f * r;
        w(i + 1) = qp + ep;
        delta = qq - ep;
        if (delta <= eps1) {
          if (delta < -eps1) {
            ierr = 6 * n + 1;
            return;
          }
          converged = true;
          break;
        }
        f = bd(i) / qq;
        qp = delta + f;
        bd(i + 1) = qp * ep;
      }
      if (converged) break;
      w(k) = qp;
      s = qp / p;
      if (tot + s > tot) continue;
      // The Newton iterates stopped increasing: take the smallest working
      // value as converged and flag it.
      ierr = 5 * n + k;
      s = 0.0;
      delta = qp;
      for (int j = k; j <= n; ++j) {
        if (w(j) <= delta) {
          i = j;
          delta = w(j);
        }
      }
      break;
    }
    if (i < n) bd(i + 1) = bd(i) * f / qp;
    const int ii = ind(i);
    // Closes the gap at i by moving rows k..i-1 down one place, from the bottom up so that nothing
    // is overwritten before it is copied.
    for (int j = i - 1; j >= k; --j) {
      w(j + 1) = w(j) - s;
      bd(j + 1) = bd(j);
      ind(j + 1) = ind(j);
    }
    w(k) = tot;
    err += std::fabs(delta);
    bd(k) = err;
    ind(k) = ii;
  }
  if (!smallest) {
    e2(1) = 2.0;
    for (int i = 1; i <= n; ++i) w(i) = -w(i);
  }
}

}  // namespace vorx

// vorx/eigen/eispack_bisect.cpp: eigenvalues of a symmetric tridiagonal
// matrix by Sturm-sequence bisection, in an interval (bisect) or by index
// (tridib), and the Sturm count on its own (sturm_sequence).
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

namespace {

// (p - 1) plus the negative pivots of T - xI on rows p..q. An exactly zero
// pivot is followed by |e(i)| / machep in place of e2(i) / 0.
int sturm_count(cvec d, cvec e, cvec e2, int p, int q, double x) {
  int s = p - 1;
  double u = 1.0;
  for (int i = p; i <= q; ++i) {
    double v;
    if (u != 0.0) {
      v = e2(i) / u;
    } else {
      v = e2(i) == 0.0 ? 0.0 : std::fabs(e(i)) * 4503599627370496.0;
    }
    u = (d(i) - x) - v;
    if (u < 0.0) ++s;
  }
  return s;
}

// Marks negligible sub-diagonal elements as block boundaries.
void split_tridiagonal(int n, cvec d, cvec e, rvec e2) {
  e2(1) = 0.0;
  for (int i = 2; i <= n; ++i) {
    const double tst1 = std::fabs(d(i)) + std::fabs(d(i - 1));
    const double tst2 = tst1 + std::fabs(e(i));
    if (!(tst2 > tst1)) e2(i) = 0.0;
  }
}

// Takes the block that starts at row p: its last row q, the tolerance
// default, and its eigenvalues in [lb, ub) by bisection into rv5(m1..m2)
// (global indices). Returns false when the block has none there.
bool block_values(int n, double& eps1, cvec d, cvec e, cvec e2, double lb, double ub, int p,
                  int& q, int& m1, int& m2, rvec rv4, rvec rv5) {
  double xu = d(p), x0 = d(p), u = 0.0;
  for (q = p; q <= n; ++q) {
    const double x1 = u;
    u = 0.0;
    double v = 0.0;
    if (q != n) {
      u = std::fabs(e(q + 1));
      v = e2(q + 1);
    }
    xu = std::min(d(q) - (x1 + u), xu);
    x0 = std::max(d(q) + (x1 + u), x0);
    if (v == 0.0) break;
  }
  double x1 = machep * std::max(std::fabs(xu), std::fabs(x0));
  if (eps1 <= 0.0) eps1 = -x1;
  if (p == q) {
    if (d(p) < lb || d(p) >= ub) return false;
    m1 = m2 = p;
    rv5(p) = d(p);
    return true;
  }
  x1 *= static_cast<double>(q - p + 1);
  const double lbp = std::max(lb, xu - x1);
  const double ubp = std::min(ub, x0 + x1);
  m1 = sturm_count(d, e, e2, p, q, lbp) + 1;
  m2 = sturm_count(d, e, e2, p, q, ubp);
  if (m1 > m2) return false;
  for (int i = m1; i <= m2; ++i) {
    rv4(i) = lbp;
    rv5(i) = ubp;
  }
  // Largest first; every count also narrows the bounds of the others.
  x0 = ubp;
  for (int k = m2; k >= m1; --k) {
    xu = lbp;
    for (int i = k; i >= m1; --i) {
      if (xu < rv4(i)) {
        xu = rv4(i);
        break;
      }
    }
    if (x0 > rv5(k)) x0 = rv5(k);
    for (;;) {
      x1 = (xu + x0) * 0.5;
      // Written as a negated test so that a NaN bound ends the loop too.
      if (!((x0 - xu) > std::fabs(eps1))) break;
      const double tst1 = 2.0 * (std::fabs(xu) + std::fabs(x0));
      const double tst2 = tst1 + (x0 - xu);
      if (tst2 == tst1) break;
      const int s = sturm_count(d, e, e2, p, q, x1);
      if (s >= k) {
        x0 = x1;
      } else {
        xu = x1;
        if (s >= m1) {
          rv4(s + 1) = x1;
          if (rv5(s) > x1) rv5(s) = x1;
        } else {
          rv4(m1) = x1;
        }
      }
    }
    rv5(k) = x1;
  }
  return true;
}

// The block-by-block bisection shared by bisect and tridib: finds the m
// eigenvalues in [lb, ub) block by block and merges them, ascending, into w.
void bisect_blocks(int n, double& eps1, cvec d, cvec e, cvec e2, double lb, double ub, int m,
                   rvec w, ivec ind) {
  std::vector<double> lo_(static_cast<std::size_t>(n)), hi_(static_cast<std::size_t>(n));
  rvec rv4(lo_.data()), rv5(hi_.data());
  int r = 0, q = 0, tag = 0;
  while (r != m) {
    ++tag;
    int m1 = 0, m2 = -1;
    if (block_values(n, eps1, d, e, e2, lb, ub, q + 1, q, m1, m2, rv4, rv5)) {
      // Merge the block's ascending values into w; ties keep the upper block first.
      const int s_old = r;
      r = r + m2 - m1 + 1;
      int j = 1, k = m1;
      for (int l = 1; l <= r; ++l) {
        if (j <= s_old) {
          if (k > m2) break;
          if (rv5(k) >= w(l)) {
            ++j;
            continue;
          }
          for (int i = l + s_old - j; i >= l; --i) {
            w(i + 1) = w(i);
            ind(i + 1) = ind(i);
          }
        }
        w(l) = rv5(k);
        ind(l) = tag;
        ++k;
      }
    }
    if (q >= n) return;
  }
}

}  // namespace

std::int32_t sturm_sequence(eig_cvec d, eig_cvec e, eig_cvec e2, int /*n*/, int p, int q,
                            double x) {
  if (q < p) return p - 1;
  return sturm_count(cvec(d), cvec(e), cvec(e2), p, q, x);
}

void bisect(int n, double& eps1, eig_cvec d_, eig_cvec e_, eig_vec e2_, double lb, double ub,
            int mm, std::int32_t& m, eig_vec w, eig_ivec ind, std::int32_t& ierr) {
  cvec d(d_), e(e_);
  rvec e2(e2_);
  split_tridiagonal(n, d, e, e2);
  cvec ce2(e2_.data());
  m = sturm_count(d, e, ce2, 1, n, ub) - sturm_count(d, e, ce2, 1, n, lb);
  if (m > mm) {
    ierr = 3 * n + 1;
    return;
  }
  ierr = 0;
  bisect_blocks(n, eps1, d, e, ce2, lb, ub, m, rvec(w), ivec(ind));
}

void tridib(int n, double& eps1, eig_cvec d_, eig_cvec e_, eig_vec e2_, double& lb, double& ub,
            int m11, int m, eig_vec w, eig_ivec ind, std::int32_t& ierr) {
  cvec d(d_), e(e_);
  rvec e2(e2_);
  ierr = 0;
  double xu = d(1), x0 = d(1), u = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double x1 = u;
    u = i != n ? std::fabs(e(i + 1)) : 0.0;
    xu = std::min(d(i) - (x1 + u), xu);
    x0 = std::max(d(i) + (x1 + u), x0);
  }
  split_tridiagonal(n, d, e, e2);
  cvec ce2(e2_.data());
  double x1 = (static_cast<double>(n) * machep) * std::max(std::fabs(xu), std::fabs(x0));
  xu -= x1;
  x0 += x1;
  double t1 = xu, t2 = x0;

  // Bisection on whole-matrix counts for a point with exactly `target`
  // eigenvalues below it; false when the midpoint stops moving (a multiple
  // eigenvalue straddles the wanted index).
  auto separate = [&](int target, double& found) {
    for (;;) {
      const double v = x1;
      x1 = xu + (x0 - xu) * 0.5;
      if (x1 == v || std::isnan(x1)) return false;
      const int s = sturm_count(d, e, ce2, 1, n, x1);
      if (s < target) {
        xu = x1;
      } else if (s > target) {
        x0 = x1;
      } else {
        xu = x1;
        found = x1;
        return true;
      }
    }
  };
  const int m1 = m11 - 1;
  const int m22 = m1 + m;
  if (m1 != 0 && !separate(m1, t1)) {
    ierr = 3 * n + 1;
  } else if (m22 != n) {
    x0 = t2;
    if (!separate(m22, t2)) ierr = 3 * n + 2;
  }
  if (ierr == 0) bisect_blocks(n, eps1, d, e, ce2, t1, t2, m, rvec(w), ivec(ind));
  lb = t1;
  ub = t2;
}

void tsturm(int n, double& eps1, eig_cvec d_, eig_cvec e_, eig_vec e2_, double lb, double ub,
            int mm, std::int32_t& m, eig_vec w_, eig_vec z_, std::int32_t& ierr) {
  cvec d(d_), e(e_);
  rvec e2(e2_), w(w_);
  rmat z(z_, n);
  split_tridiagonal(n, d, e, e2);
  cvec ce2(e2_.data());
  m = sturm_count(d, e, ce2, 1, n, ub) - sturm_count(d, e, ce2, 1, n, lb);
  if (m > mm) {
    ierr = 3 * n + 1;
    return;
  }
  ierr = 0;
  std::vector<double> lo_(static_cast<std::size_t>(n)), hi_(static_cast<std::size_t>(n));
  rvec rv4(lo_.data()), rv5(hi_.data());
  tridiagonal_inverse_iteration it(n);
  std::vector<int> against;
  int r = 0, q = 0;
  while (r < m) {
    const int p = q + 1;
    int m1 = 0, m2 = -1;
    if (block_values(n, eps1, d, e, ce2, lb, ub, p, q, m1, m2, rv4, rv5)) {
      if (p == q) {
        ++r;
        w(r) = d(p);
        for (int i = 1; i <= n; ++i) z(i, r) = 0.0;
        z(p, r) = 1.0;
      } else {
        double norm = std::fabs(d(p));
        for (int i = p + 1; i <= q; ++i) norm = std::max(norm, std::fabs(d(i)) + std::fabs(e(i)));
        const double eps2 = 1.0e-3 * norm;
        const double eps3 = machep * norm;
        double uk = static_cast<double>(q - p + 1);
        const double eps4 = uk * eps3;
        uk = eps4 / std::sqrt(uk);
        int group = 0, s = p;
        double x0 = 0.0;
        for (int k = m1; k <= m2; ++k) {
          ++r;
          w(r) = rv5(k);
          double x1 = w(r);
          if (k > m1) {
            group = x1 - x0 >= eps2 ? 0 : group + 1;
            // Ascending values: a repeated shift is always pushed upwards.
            if (x1 <= x0) x1 = x0 + eps3;
          }
          it.factor(d, e, p, q, x1, uk, eps3);
          against.clear();
          for (int j = r - group; j <= r - 1; ++j) against.push_back(j);
          double scale = 1.0;
          if (!it.iterate(e, p, q, z, against, eps4, s, scale)) {
            ierr = 4 * n + r;
            return;
          }
          for (int i = 1; i <= n; ++i) z(i, r) = 0.0;
          for (int i = p; i <= q; ++i) z(i, r) = it.vec(i) * scale;
          x0 = x1;
        }
      }
    }
    if (q >= n) break;
  }
}

}  // namespace vorx

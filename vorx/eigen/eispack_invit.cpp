// vorx/eigen/eispack_invit.cpp: eigenvectors of a real upper Hessenberg
// matrix for selected eigenvalues (real or complex) by inverse iteration.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

// Solves with the shifted matrix, which is nearly singular, so the solution grows strongly along
// the wanted eigenvector. A real vector takes one column of z, a complex one two (real part, then
// imaginary part); m returns the columns used. select and wr may be changed.
void invit(int n, eig_cvec a_, eig_vec wr_, eig_cvec wi_, std::span<bool> select, int mm,
           std::int32_t& m, eig_vec z_, std::int32_t& ierr) {
  cmat a(a_, n);
  rvec wr(wr_);
  cvec wi(wi_);
  rmat z(z_, n);
  ierr = 0;
  m = 0;
  if (n < 1) return;
  auto sel = [&](int k) -> bool& { return select[static_cast<std::size_t>(k) - 1]; };
  const std::size_t nn = static_cast<std::size_t>(n);
  // The shifted block and its factor, real and imaginary parts.
  std::vector<double> mr_(nn * nn), mi_(nn * nn), v1_(nn), v2_(nn);
  rmat mr(mr_.data(), n), mi(mi_.data(), n);
  rvec rv1(v1_.data()), rv2(v2_.data());
  // uk is the order of the leading block in use, s the next column of z; ip is 0 for a real
  // eigenvalue, 1 for the first and -1 for the second of a pair.
  int uk = 0, s = 1, ip = 0;
  double eps3 = 0.0, ukroot = 0.0, growto = 0.0;
  for (int k = 1; k <= n; ++k) {
    if (wi(k) != 0.0 && ip >= 0) {
      ip = 1;
      // One vector serves the pair, as the other is its conjugate.
      if (k < n && sel(k) && sel(k + 1)) sel(k + 1) = false;
    }
    if (sel(k)) {
      if (wi(k) != 0.0) ++s;
      if (s > mm) {
        // Out of columns. An earlier failure -k is kept by returning -(n + k).
        ierr = ierr != 0 ? ierr - n : -(2 * n + 1);
        break;
      }
      // The block ends at the first zero subdiagonal at or after k. Its size and tolerances are
      // reused until k passes uk.
      if (uk < k) {
        for (uk = k; uk < n; ++uk)
          if (a(uk + 1, uk) == 0.0) break;
        double norm = 0.0;
        for (int i = 1; i <= uk; ++i) {
          double x = 0.0;
          for (int j = std::max(i - 1, 1); j <= uk; ++j) x += std::fabs(a(i, j));
          norm = std::max(norm, x);
        }
        if (norm == 0.0) norm = 1.0;
        eps3 = std::fabs(norm) * machep;
        ukroot = std::sqrt(static_cast<double>(uk));
        growto = 0.1 / ukroot;
      }
      double rlambd = wr(k);
      const double ilambd = wi(k);
      if (k > 1) {
        // Close selected eigenvalues get distinct shifts, in steps of eps3.
        for (bool moved = true; moved;) {
          // Every move restarts the scan, as the new shift may now collide with another one.
          moved = false;
          for (int i = k - 1; i >= 1; --i) {
            if (sel(i) && std::fabs(wr(i) - rlambd) < eps3 && std::fabs(wi(i) - ilambd) < eps3) {
              rlambd += eps3;
              moved = true;
              break;
            }
          }
        }
        // Stored so that later eigenvalues are compared with the shift really used; k + ip is the
        // partner of a pair, or k itself.
        wr(k) = rlambd;
        wr(k + ip) = rlambd;
      }
      const bool cplx = ilambd != 0.0;
      for (int i = 1; i <= uk; ++i) {
        for (int j = std::max(i - 1, 1); j <= uk; ++j) {
          mr(i, j) = a(i, j);
          mi(i, j) = 0.0;
        }
        mr(i, i) -= rlambd;
        mi(i, i) = -ilambd;
        rv1(i) = eps3;
      }
      // Gaussian elimination with neighbour interchanges; the multipliers
      // are not kept, the right-hand side enters only the back substitution.
      for (int i = 2; i <= uk; ++i) {
        const int p = i - 1;
        // The subdiagonal entry is still real here, since the shift touches only the diagonal, so
        // its imaginary part is left out.
        const bool swap_rows =
            cplx ? mr(i, p) * mr(i, p) > mr(p, p) * mr(p, p) + mi(p, p) * mi(p, p)
                 : std::fabs(mr(i, p)) > std::fabs(mr(p, p));
        if (swap_rows) {
          for (int j = p; j <= uk; ++j) {
            std::swap(mr(i, j), mr(p, j));
            std::swap(mi(i, j), mi(p, j));
          }
        } else if (mr(p, p) == 0.0 && mi(p, p) == 0.0) {
          mr(p, p) = eps3;
        }
        double xr, xi = 0.0;
        if (cplx) {
          cdiv(mr(i, p), mi(i, p), mr(p, p), mi(p, p), xr, xi);
        } else {
          xr = mr(i, p) / mr(p, p);
        }
        if (xr == 0.0 && xi == 0.0) continue;
        // Starts at column i: the eliminated entry is not cleared, because the back substitution
        // never reads it.
        for (int j = i; j <= uk; ++j) {
          const double r = mr(i, j) - xr * mr(p, j) + xi * mi(p, j);
          mi(i, j) = mi(i, j) - xr * mi(p, j) - xi * mr(p, j);
          mr(i, j) = r;
        }
      }
      // A pivot of exactly zero would stop the division; eps3 keeps the growth large but finite.
      if (mr(uk, uk) == 0.0 && mi(uk, uk) == 0.0) mr(uk, uk) = eps3;

      for (int its = 0;;) {
        for (int i = uk; i >= 1; --i) {
          double yr = rv1(i), yi = 0.0;
          for (int j = i + 1; j <= uk; ++j) {
            if (cplx) {
              yr = yr - mr(i, j) * rv1(j) + mi(i, j) * rv2(j);
              yi = yi - mr(i, j) * rv2(j) - mi(i, j) * rv1(j);
            } else {
              yr -= mr(i, j) * rv1(j);
            }
          }
          if (cplx) {
            cdiv(yr, yi, mr(i, i), mi(i, i), rv1(i), rv2(i));
          } else {
            rv1(i) = yr / mr(i, i);
          }
        }
        ++its;
        double norm = 0.0, normv = 0.0;
        int j = 1;
        for (int i = 1; i <= uk; ++i) {
          const double x = cplx ? eispack::pythag(rv1(i), rv2(i)) : std::fabs(rv1(i));
          if (normv < x) {
            normv = x;
            j = i;
          }
          norm += x;
        }
        // Enough growth from a start of size eps3 proves the vector. For uk = 4 the limit is 0.05.
        if (norm >= growto) {
          // Dividing by the largest component makes that component 1.
          if (cplx) {
            const double br = rv1(j), bi = rv2(j);
            for (int i = 1; i <= uk; ++i) cdiv(rv1(i), rv2(i), br, bi, z(i, s - 1), z(i, s));
          } else {
            const double x = 1.0 / rv1(j);
            for (int i = 1; i <= uk; ++i) z(i, s) = rv1(i) * x;
          }
          for (int i = uk + 1; i <= n; ++i) {
            z(i, s) = 0.0;
            if (cplx) z(i, s - 1) = 0.0;
          }
          break;
        }
        // After uk attempts the columns are zeroed and ierr records k; they still count in m, and
        // a later failure replaces the index.
        if (its >= uk) {
          ierr = -k;
          for (int i = 1; i <= n; ++i) {
            z(i, s) = 0.0;
            if (cplx) z(i, s - 1) = 0.0;
          }
          break;
        }
        rv1(1) = eps3;
        for (int i = 2; i <= uk; ++i) rv1(i) = eps3 / (ukroot + 1.0);
        // The new start vector is orthogonal to the first one. For uk = 4 and its = 1 it is eps3 *
        // (1, 1/3, 1/3, -5/3), which sums to zero; its moves the odd entry up on each retry.
        rv1(uk - its + 1) -= eps3 * ukroot;
      }
      ++s;
    }
    if (ip == -1) {
      ip = 0;
    } else if (ip == 1) {
      ip = -1;
    }
  }
  // s is one past the last column used; ip also takes off the extra column counted when a pair did
  // not fit.
  m = s - 1 - std::abs(ip);
}

}  // namespace vorx

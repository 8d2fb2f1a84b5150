// vorx/eigen/eispack_band.cpp: symmetric band matrices. bandr reduces the
// band to tridiagonal form by square-root-free (scaled) plane rotations that
// chase the fill-in down the band; rsb is its driver.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

// The matrix is represented as sqrt(D) A sqrt(D), with D in d and A in the band array, so
// rotations need no square roots until the end. On return d holds the diagonal, e the sub-diagonal
// with e(j) coupling rows j-1 and j, e2 the squares of e, and z, if wanted, the accumulated
// transformation. The band array is overwritten.
void bandr(int n, int mb, eig_vec a_, eig_vec d_, eig_vec e_, eig_vec e2_, bool matz,
           eig_vec z_) {
  // Scale factors of the fast rotations are kept away from underflow by
  // rescaling every 64 steps of k.
  constexpr double dmin = 2.220446049250313e-16;     // 2^-52
  constexpr double dminrt = 1.4901161193847656e-08;  // 2^-26
  constexpr double dmin_inv = 4503599627370496.0;    // 2^52
  rmat a(a_, n), z(z_, n);
  rvec d(d_), e(e_), e2(e2_);
  for (int j = 1; j <= n; ++j) d(j) = 1.0;
  if (matz) set_identity(n, z);
  const int m1 = mb - 1;
  if (m1 < 1) {
    for (int j = 1; j <= n; ++j) {
      d(j) = a(j, mb);
      e(j) = 0.0;
      e2(j) = 0.0;
    }
    return;
  }
  // With mb = 2 the matrix is already tridiagonal and the factors stay 1, so only the closing
  // loops below do any work.
  if (m1 > 1) {
    for (int k = 1; k <= n - 2; ++k) {
      const int maxr = std::min(m1, n - k);
      for (int r = maxr; r >= 2; --r) {
        const int kr = k + r, mr = mb - r;
        double g = a(kr, mr);
        // Column 1 of row kr-1 belongs to a matrix column before k, already cleared or outside the
        // matrix, so it can hold a copy of the pivot element. The first step of the chase then
        // finds its pivot in a(j1, 1) like the later ones.
        a(kr - 1, 1) = a(kr - 1, mr + 1);
        int ugl = k;
        for (int j = kr; j <= n; j += m1) {
          const int j1 = j - 1, j2 = j1 - 1;
          // A zero bulge ends the chase; the test also keeps the division by g defined.
          if (g == 0.0) break;
          double b1 = a(j1, 1) / g;
          double b2 = b1 * d(j1) / d(j);
          const double s2 = 1.0 / (1.0 + b1 * b2);
          const int maxl = std::min(m1, n - j1);
          // The form is chosen so that neither factor is multiplied by less than 0.5. With unit
          // factors, pivot 3 and g = 4, b1 = b2 = 0.75 and s2 = 0.64: the other branch gives 0.75
          // * 3 + 4 = 6.25, which times sqrt(0.64) is 5. Pivot 4 and g = 3 give s2 = 0.36 and come
          // here, where the pivot cannot be zero because b1 * b2 > 1.
          if (s2 < 0.5) {
            b1 = g / a(j1, 1);
            b2 = b1 * d(j) / d(j1);
            const double c2 = 1.0 - s2;
            d(j1) = c2 * d(j1);
            d(j) = c2 * d(j);
            const double f1 = 2.0 * a(j, m1);
            const double f2 = b1 * a(j1, mb);
            a(j, m1) = -b2 * (b1 * a(j, m1) - a(j, mb)) - f2 + a(j, m1);
            a(j1, mb) = b2 * (b2 * a(j, mb) + f1) + a(j1, mb);
            a(j, mb) = b1 * (f2 - f1) + a(j, mb);
            for (int l = ugl; l <= j2; ++l) {
              const int i2 = mb - j + l;
              const double u = a(j1, i2 + 1) + b2 * a(j, i2);
              a(j, i2) = -b1 * a(j1, i2 + 1) + a(j, i2);
              a(j1, i2 + 1) = u;
            }
            ugl = j;
            a(j1, 1) = a(j1, 1) + b2 * g;
            if (j != n) {
              for (int l = 2; l <= maxl; ++l) {
                const int i1 = j1 + l, i2 = mb - l;
                const double u = a(i1, i2) + b2 * a(i1, i2 + 1);
                a(i1, i2 + 1) = -b1 * a(i1, i2) + a(i1, i2 + 1);
                a(i1, i2) = u;
              }
              const int i1 = j + m1;
              // Mixing columns j-1 and j creates an element one place outside the band, at row j +
              // m1 and column j-1. It lives only in g until the next pass removes it.
              if (i1 <= n) g = b2 * a(i1, 1);
            }
            if (matz) {
              for (int l = 1; l <= n; ++l) {
                const double u = z(l, j1) + b2 * z(l, j);
                z(l, j) = -b1 * z(l, j1) + z(l, j);
                z(l, j1) = u;
              }
            }
          } else {
            double u = d(j1);
            d(j1) = s2 * d(j);
            d(j) = s2 * u;
            const double f1 = 2.0 * a(j, m1);
            const double f2 = b1 * a(j, mb);
            u = b1 * (f2 - f1) + a(j1, mb);
            a(j, m1) = b2 * (b1 * a(j, m1) - a(j1, mb)) + f2 - a(j, m1);
            a(j1, mb) = b2 * (b2 * a(j1, mb) + f1) + a(j, mb);
            a(j, mb) = u;
            for (int l = ugl; l <= j2; ++l) {
              const int i2 = mb - j + l;
              u = b2 * a(j1, i2 + 1) + a(j, i2);
              a(j, i2) = -a(j1, i2 + 1) + b1 * a(j, i2);
              a(j1, i2 + 1) = u;
            }
            ugl = j;
            a(j1, 1) = b2 * a(j1, 1) + g;
            if (j != n) {
              for (int l = 2; l <= maxl; ++l) {
                const int i1 = j1 + l, i2 = mb - l;
                u = b2 * a(i1, i2) + a(i1, i2 + 1);
                a(i1, i2 + 1) = -a(i1, i2) + b1 * a(i1, i2 + 1);
                a(i1, i2) = u;
              }
              const int i1 = j + m1;
              if (i1 <= n) {
                g = a(i1, 1);
                a(i1, 1) = b1 * a(i1, 1);
              }
            }
            if (matz) {
              for (int l = 1; l <= n; ++l) {
                u = b2 * z(l, j1) + z(l, j);
                z(l, j) = -z(l, j1) + b1 * z(l, j);
                z(l, j1) = u;
              }
            }
          }
        }
      }
      if (k % 64 != 0) continue;
      for (int j = k; j <= n; ++j) {
        if (d(j) >= dmin) continue;
        // Row and column j take 2^-26 and the diagonal 2^-52 while d(j) takes 2^52, so the
        // represented matrix does not change.
        for (int l = std::max(1, mb + 1 - j); l <= m1; ++l) a(j, l) *= dminrt;
        if (j != n) {
          const int maxl = std::min(m1, n - j);
          for (int l = 1; l <= maxl; ++l) a(j + l, mb - l) *= dminrt;
        }
        if (matz)
          for (int l = 1; l <= n; ++l) z(l, j) *= dminrt;
        a(j, mb) *= dmin;
        d(j) *= dmin_inv;
      }
    }
  }
  // The scaling factors are rooted once, here.
  for (int j = 2; j <= n; ++j) e(j) = std::sqrt(d(j));
  if (matz)
    for (int j = 2; j <= n; ++j)
      for (int k = 1; k <= n; ++k) z(k, j) *= e(j);
  double u = 1.0;
  for (int j = 2; j <= n; ++j) {
    // u is the root for the row above. Row 1 is never rotated, so its factor is still 1 and u can
    // start at 1.
    a(j, m1) = u * e(j) * a(j, m1);
    u = e(j);
    e2(j) = a(j, m1) * a(j, m1);
    a(j, mb) = d(j) * a(j, mb);
    d(j) = a(j, mb);
    e(j) = a(j, m1);
  }
  d(1) = a(1, mb);
  e(1) = 0.0;
  e2(1) = 0.0;
}

void rsb(int n, int mb, eig_vec a, eig_vec w, bool matz, eig_vec z, std::int32_t& ierr) {
  if (mb < 1) {
    ierr = 12 * n;
    eispack_fail(" RSB - Fatal error!: MB <= 0");
    return;
  }
  if (n < mb) {
    ierr = 12 * n;
    eispack_fail(" RSB - Fatal error!: N < MB");
    return;
  }
  std::vector<double> e(n), e2(n);
  // w receives the tridiagonal diagonal here and is turned into the eigenvalues in place by the QL
  // routine.
  bandr(n, mb, a, w, e, e2, matz, z);
  if (!matz) {
    tqlrat(n, w, e2, ierr);
    if (ierr != 0) eispack_fail(" RSB - Fatal error!: Error return from TQLRAT");
    return;
  }
  // z already holds the reduction, so tql2 ends with eigenvectors of the band matrix, not of the
  // tridiagonal one.
  tql2(n, w, e, z, ierr);
  if (ierr != 0) eispack_fail(" RSB - Fatal error!: Error return from TQL2");
}

}  // namespace vorx

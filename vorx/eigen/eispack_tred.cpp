// vorx/eigen/eispack_tred.cpp: Householder reduction of a real symmetric
// matrix to tridiagonal form, in full (tred1, tred2; tred2 on the library's
// one kernel, text_math/householder_tridiagonal.hpp) and packed (tred3)
// storage, and the back-transformations of eigenvectors (trbak1, trbak3).
#include <cmath>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"
#include "vorx/text_math/householder_tridiagonal.hpp"

namespace vorx {

using namespace eispack_detail;

// Reduces rows from n up to 1, touching only the lower triangle of a. While row i is processed,
// d(1..l) holds that row and row i of a parks the original diagonal; the closing loop moves the
// parked values up a row. In the end the diagonal of a is as it came in and the rows below it hold
// the Householder vectors that trbak1 needs.
void tred1(int n, eig_vec a_, eig_vec d_, eig_vec e_, eig_vec e2_) {
  rmat a(a_, n);
  rvec d(d_), e(e_), e2(e2_);
  for (int i = 1; i <= n; ++i) {
    d(i) = a(n, i);
    a(n, i) = a(i, i);
  }
  for (int i = n; i >= 1; --i) {
    const int l = i - 1;
    double h = 0.0, scale = 0.0;
    // Scaling keeps the squares summed into h from overflowing or underflowing. For i = 1 the sum
    // is empty, so that row takes the zero branch.
    for (int k = 1; k <= l; ++k) scale += std::fabs(d(k));
    if (scale == 0.0) {
      // Nothing to annihilate: row l takes the saved diagonal, row i is cleared.
      for (int j = 1; j <= l; ++j) {
        d(j) = a(l, j);
        a(l, j) = a(i, j);
        a(i, j) = 0.0;
      }
      e(i) = 0.0;
      e2(i) = 0.0;
      continue;
    }
    for (int k = 1; k <= l; ++k) {
      d(k) /= scale;
      h += d(k) * d(k);
    }
    e2(i) = scale * scale * h;
    double f = d(l);
    // g takes the sign opposite to f so that f - g adds magnitudes and loses no digits. A row (3,
    // 4) has scale 7 and h = 25/49, giving g = -5/7 and e(i) = -5.
    const double g = -dsign(std::sqrt(h), f);
    e(i) = scale * g;
    // h is now half the squared length of the vector left in d once d(l) is replaced: 45/49 for
    // (3/7, 9/7).
    h -= f * g;
    d(l) = f - g;
    for (int j = 1; j <= l; ++j) e(j) = 0.0;
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      double gg = e(j) + a(j, j) * f;
      for (int k = j + 1; k <= l; ++k) {
        gg += a(k, j) * d(k);
        e(k) += a(k, j) * f;
      }
      e(j) = gg;
    }
    f = 0.0;
    for (int j = 1; j <= l; ++j) {
      e(j) /= h;
      f += e(j) * d(j);
    }
    // Subtracting this multiple of d lets the two-sided reflection be applied as one symmetric
    // rank-two update.
    const double hh = f / (h + h);
    for (int j = 1; j <= l; ++j) e(j) -= hh * d(j);
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      const double gg = e(j);
      for (int k = j; k <= l; ++k) a(k, j) = a(k, j) - f * e(k) - gg * d(k);
    }
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      d(j) = a(l, j);
      a(l, j) = a(i, j);
      a(i, j) = f * scale;
    }
  }
}

void tred2(int n, eig_cvec a_, eig_vec d_, eig_vec e_, eig_vec z_) {
  const auto exactly_zero = [](double x) { return x == 0.0; };
  householder_detail::householder_tridiagonal<double>(n, cmat(a_, n), rvec(d_), rvec(e_), rmat(z_, n), exactly_zero,
                                                      false, true);
}

void trbak1(int n, eig_cvec a_, eig_cvec e_, int m, eig_vec z_) {
  if (m <= 0 || n < 2) return;
  cmat a(a_, n);
  cvec e(e_);
  rmat z(z_, n);
  // Ascending order undoes the reduction, which ran from n downwards.
  for (int i = 2; i <= n; ++i) {
    if (e(i) == 0.0) continue;
    const int l = i - 1;
    for (int j = 1; j <= m; ++j) {
      double s = 0.0;
      for (int k = 1; k <= l; ++k) s += a(i, k) * z(k, j);
      // Two divisions: a(i, l) * e(i) could underflow as a product.
      s = (s / a(i, l)) / e(i);
      // The sum is added because a(i, l) * e(i) is minus half the squared vector length: for (3,
      // 9) and e(i) = -5 it is -45.
      for (int k = 1; k <= l; ++k) z(k, j) += s * a(i, k);
    }
  }
}

void tred3(int n, int /*nv*/, eig_vec a_, eig_vec d_, eig_vec e_, eig_vec e2_) {
  if (n < 1) return;
  rvec a(a_), d(d_), e(e_), e2(e2_);
  for (int i = n; i >= 1; --i) {
    const int l = i - 1;
    // Row i of the packed lower triangle follows i * l / 2 earlier elements; row 4 occupies 7 to
    // 10.
    const int iz = (i * l) / 2;
    double h = 0.0, scale = 0.0;
    for (int k = 1; k <= l; ++k) {
      d(k) = a(iz + k);
      scale += std::fabs(d(k));
    }
    if (l < 1 || scale == 0.0) {
      e(i) = 0.0;
      e2(i) = 0.0;
    } else {
      for (int k = 1; k <= l; ++k) {
        d(k) /= scale;
        h += d(k) * d(k);
      }
      e2(i) = scale * scale * h;
      double f = d(l);
      double g = -dsign(std::sqrt(h), f);
      e(i) = scale * g;
      h -= f * g;
      d(l) = f - g;
      a(iz + l) = scale * d(l);
      // With l = 1 the reflection only flips a sign, which leaves a 1 by 1 block unchanged.
      if (l != 1) {
        int jk = 1;
        for (int j = 1; j <= l; ++j) {
          f = d(j);
          g = 0.0;
          for (int k = 1; k <= j - 1; ++k) {
            g += a(jk) * d(k);
            e(k) += a(jk) * f;
            ++jk;
          }
          e(j) = g + a(jk) * f;
          ++jk;
        }
        f = 0.0;
        for (int j = 1; j <= l; ++j) {
          e(j) /= h;
          f += e(j) * d(j);
        }
        const double hh = f / (h + h);
        for (int j = 1; j <= l; ++j) e(j) -= hh * d(j);
        jk = 1;
        for (int j = 1; j <= l; ++j) {
          f = d(j);
          g = e(j);
          for (int k = 1; k <= j; ++k) {
            a(jk) = a(jk) - f * e(k) - g * d(k);
            ++jk;
          }
        }
      }
    }
    // The diagonal must be read before its slot is reused for the vector's norm factor, which is
    // zero when no reflection was made.
    d(i) = a(iz + i);
    a(iz + i) = scale * std::sqrt(h);
  }
}

void trbak3(int n, int /*nv*/, eig_cvec a_, int m, eig_vec z_) {
  if (m <= 0 || n <= 1) return;
  cvec a(a_);
  rmat z(z_, n);
  for (int i = 2; i <= n; ++i) {
    const int l = i - 1;
    const int iz = (i * l) / 2;
    const double h = a(iz + i);
    if (h == 0.0) continue;
    for (int j = 1; j <= m; ++j) {
      double s = 0.0;
      for (int k = 1; k <= l; ++k) s += a(iz + k) * z(k, j);
      // h squared is half the squared vector length; dividing twice avoids forming a square that
      // could underflow.
      s = (s / h) / h;
      for (int k = 1; k <= l; ++k) z(k, j) -= s * a(iz + k);
    }
  }
}

}  // namespace vorx

// vorx/text_math/householder_tridiagonal.hpp: the one Householder reduction
// of a real symmetric matrix to tridiagonal form with the accumulated
// transformation, over float and double. tred1/tred2 of the single-precision
// eigenproblems (linear_algebra_eigen.cpp) and the eigen-solver's tred2
// (eigen/eispack_tred.cpp) run it with their own zero tests. Included by
// those sources only.
#ifndef VORX_TEXT_MATH_HOUSEHOLDER_TRIDIAGONAL_HPP
#define VORX_TEXT_MATH_HOUSEHOLDER_TRIDIAGONAL_HPP

#include <cmath>

namespace vorx::householder_detail {

// The matrix is read from the lower triangle of a (on and below the
// diagonal); z receives Q, with Q^T A Q tridiagonal, and may be a itself.
// d gets the diagonal and e the sub-diagonal, e(i) coupling rows i - 1 and
// i, e(1) = 0. Matrices and vectors are indexed from 1 through the
// accessors a(i, j), z(i, j), d(i), e(i).
// - negligible(x) says that a row's scale, or the h of a reflection, counts
//   as zero: the row is then not transformed (and the reflection not applied
//   to Q).
// - keep_last_pair leaves the last pair (row 2) untransformed whatever its
//   scale: e(2) is then a(2, 1) itself rather than its negative.
// - Without want_q, z holds no Q afterwards, only the work of the reduction.
template <class T, class MatA, class MatZ, class Vec, class Negligible>
void householder_tridiagonal(int n, MatA a, Vec d, Vec e, MatZ z, Negligible&& negligible, bool keep_last_pair,
                             bool want_q) {
  if (n < 1) return;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) z(j, i) = a(j, i);
  for (int i = 1; i <= n; ++i) d(i) = a(n, i);

  for (int i = n; i >= 2; --i) {
    const int l = i - 1;
    T h = 0, scale = 0;
    for (int k = 1; k <= l; ++k) scale += std::abs(d(k));
    if (negligible(scale) || (keep_last_pair && l == 1)) {
      e(i) = d(l);
      for (int j = 1; j <= l; ++j) {
        d(j) = z(l, j);
        z(i, j) = T(0);
        z(j, i) = T(0);
      }
      d(i) = T(0);
      continue;
    }
    for (int k = 1; k <= l; ++k) {
      d(k) /= scale;
      h += d(k) * d(k);
    }
    T f = d(l);
    T g = f >= T(0) ? -std::sqrt(h) : std::sqrt(h);
    e(i) = scale * g;
    h -= f * g;
    d(l) = f - g;
    for (int j = 1; j <= l; ++j) e(j) = T(0);
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      z(j, i) = f;
      g = e(j) + z(j, j) * f;
      for (int k = j + 1; k <= l; ++k) {
        g += z(k, j) * d(k);
        e(k) += z(k, j) * f;
      }
      e(j) = g;
    }
    f = T(0);
    for (int j = 1; j <= l; ++j) {
      e(j) /= h;
      f += e(j) * d(j);
    }
    const T hh = T(0.5) * f / h;
    for (int j = 1; j <= l; ++j) e(j) -= hh * d(j);
    for (int j = 1; j <= l; ++j) {
      f = d(j);
      g = e(j);
      for (int k = j; k <= l; ++k) z(k, j) = z(k, j) - f * e(k) - g * d(k);
      d(j) = z(l, j);
      z(i, j) = T(0);
    }
    d(i) = h;
  }
  e(1) = T(0);
  if (!want_q) {
    for (int i = 1; i <= n; ++i) d(i) = z(i, i);
    return;
  }

  for (int i = 2; i <= n; ++i) {
    const int l = i - 1;
    z(n, l) = z(l, l);
    z(l, l) = T(1);
    const T h = d(i);
    if (!negligible(h)) {
      for (int k = 1; k <= l; ++k) d(k) = z(k, i) / h;
      for (int j = 1; j <= l; ++j) {
        T g = 0;
        for (int k = 1; k <= l; ++k) g += z(k, i) * z(k, j);
        for (int k = 1; k <= l; ++k) z(k, j) -= g * d(k);
      }
    }
    for (int k = 1; k <= l; ++k) z(k, i) = T(0);
  }
  for (int i = 1; i <= n; ++i) {
    d(i) = z(n, i);
    z(n, i) = T(0);
  }
  z(n, n) = T(1);
}

}  // namespace vorx::householder_detail

#endif

// vorx/eigen/eispack_hessenberg.cpp: reduction of a real general matrix to
// upper Hessenberg form, by Householder reflections (orthes, with ortran and
// ortbak) or by stabilised elimination (elmhes, with eltran and elmbak).
#include <cmath>

#include "vorx/eigen/eispack.hpp"
#include "vorx/eigen/eispack_detail.hpp"

namespace vorx {

using namespace eispack_detail;

// Each step m clears column m-1 below row m with a reflection I - u*u'/h, applied from the left
// and then from the right so that the eigenvalues stay the same. The tail of u stays in the
// cleared part of a and its head goes to ort(m); ortran and ortbak need both.
void orthes(int n, int low, int high, eig_vec a_, eig_vec ort_) {
  if (high - 1 < low + 1) return;
  rmat a(a_, n);
  rvec ort(ort_);
  for (int m = low + 1; m <= high - 1; ++m) {
    double h = 0.0;
    ort(m) = 0.0;
    double scale = 0.0;
    for (int i = m; i <= high; ++i) scale += std::fabs(a(i, m - 1));
    // Nothing to eliminate: ort(m) and a(m, m-1) are both zero, which apply_reflections takes as a
    // skipped step.
    if (scale == 0.0) continue;
    for (int i = m; i <= high; ++i) {
      ort(i) = a(i, m - 1) / scale;
      h += ort(i) * ort(i);
    }
    // g takes the sign opposite to ort(m), so the subtraction below cannot cancel. For a column
    // (3, 4): scale 7, h = 25/49, g = -5/7, then h = 40/49 and ort(m) = 8/7.
    const double g = -dsign(std::sqrt(h), ort(m));
    h -= ort(m) * g;
    ort(m) -= g;
    for (int j = m; j <= n; ++j) {
      double f = 0.0;
      for (int i = m; i <= high; ++i) f += ort(i) * a(i, j);
      f /= h;
      for (int i = m; i <= high; ++i) a(i, j) -= f * ort(i);
    }
    for (int i = 1; i <= high; ++i) {
      double f = 0.0;
      for (int j = m; j <= high; ++j) f += ort(j) * a(i, j);
      for (int j = m; j <= high; ++j) a(i, j) -= f * ort(j) / h;
    }
    // Back to the scale of the entries still stored below a(m, m-1). In the example ort(m) becomes
    // 8 and a(m, m-1) becomes -5.
    ort(m) *= scale;
    a(m, m - 1) = scale * g;
  }
}

namespace {

// Applies the reflections that orthes left, from the last to the first, to
// columns 1..m of z, or, when accumulating from the identity, to the columns
// mp..high that the reflection can reach.
void apply_reflections(int low, int high, cmat a, rvec ort, rmat z, bool accumulate, int m) {
  for (int mp = high - 1; mp >= low + 1; --mp) {
    if (a(mp, mp - 1) == 0.0) continue;
    // Overwrites ort above mp, while the heads for smaller mp are still intact. After the call the
    // heads are lost, so ort serves one back transformation.
    for (int i = mp + 1; i <= high; ++i) ort(i) = a(i, mp - 1);
    const int first = accumulate ? mp : 1;
    const int last = accumulate ? high : m;
    for (int j = first; j <= last; ++j) {
      double g = 0.0;
      // ort(mp) * a(mp, mp-1) is minus the divisor h of the reflection (8 * -5 = -40 in the orthes
      // example), hence the update adds.
      for (int i = mp; i <= high; ++i) g += ort(i) * z(i, j);
      // Two divisions: the product ort(mp) * a(mp, mp-1) could underflow.
      g = (g / ort(mp)) / a(mp, mp - 1);
      for (int i = mp; i <= high; ++i) z(i, j) += g * ort(i);
    }
  }
}

}  // namespace

void ortran(int n, int low, int high, eig_cvec a, eig_vec ort, eig_vec z) {
  set_identity(n, rmat(z, n));
  if (high - low - 1 < 1) return;
  apply_reflections(low, high, cmat(a, n), rvec(ort), rmat(z, n), true, n);
}

void ortbak(int n, int low, int high, eig_cvec a, eig_vec ort, int m, eig_vec z) {
  if (m == 0) return;
  if (high - 1 < low + 1) return;
  apply_reflections(low, high, cmat(a, n), rvec(ort), rmat(z, n), false, m);
}

void elmhes(int n, int low, int high, eig_vec a_, eig_ivec p_) {
  rmat a(a_, n);
  ivec p(p_);
  for (int i = 1; i <= high; ++i) p(i) = 0;
  if (high - 1 < low + 1) return;
  for (int m = low + 1; m <= high - 1; ++m) {
    const int mm1 = m - 1;
    double x = 0.0;
    int i = m;
    for (int j = m; j <= high; ++j) {
      if (std::fabs(a(j, mm1)) > std::fabs(x)) {
        x = a(j, mm1);
        i = j;
      }
    }
    p(m) = i;
    if (i != m) {
      // Starts at column mm1, so multipliers stored in earlier columns are not permuted. eltran
      // and elmbak therefore have to interleave interchanges with eliminations.
      for (int j = mm1; j <= n; ++j) std::swap(a(i, j), a(m, j));
      for (int j = 1; j <= high; ++j) std::swap(a(j, i), a(j, m));
    }
    if (x == 0.0) continue;
    for (int ii = m + 1; ii <= high; ++ii) {
      double y = a(ii, mm1);
      if (y == 0.0) continue;
      y /= x;
      a(ii, mm1) = y;
      for (int j = m; j <= n; ++j) a(ii, j) -= y * a(m, j);
      // The inverse operation on the columns completes the similarity transformation. Pivoting
      // keeps |y| at most 1.
      for (int j = 1; j <= high; ++j) a(j, m) += y * a(j, ii);
    }
  }
}

void eltran(int n, int low, int high, eig_cvec a_, eig_civec p_, eig_vec z_) {
  cmat a(a_, n);
  vec1<const std::int32_t> p(p_);
  rmat z(z_, n);
  set_identity(n, z);
  if (high - 1 < low + 1) return;
  for (int mp = high - 1; mp >= low + 1; --mp) {
    for (int i = mp + 1; i <= high; ++i) z(i, mp) = a(i, mp - 1);
    const int i = p(mp);
    if (i == mp) continue;
    // Row mp is still an identity row here, so the interchange reduces to moving row i up and
    // leaving a single 1 behind.
    for (int j = mp; j <= high; ++j) {
      z(mp, j) = z(i, j);
      z(i, j) = 0.0;
    }
    z(i, mp) = 1.0;
  }
}

void elmbak(int n, int low, int high, eig_cvec a_, eig_civec p_, int m, eig_vec z_) {
  if (m == 0) return;
  if (high - 1 < low + 1) return;
  cmat a(a_, n);
  vec1<const std::int32_t> p(p_);
  rmat z(z_, n);
  // Undoes the steps of elmhes in reverse: first the elimination, then the interchange that
  // preceded it.
  for (int mp = high - 1; mp >= low + 1; --mp) {
    for (int i = mp + 1; i <= high; ++i) {
      const double x = a(i, mp - 1);
      if (x == 0.0) continue;
      for (int j = 1; j <= m; ++j) z(i, j) += x * z(mp, j);
    }
    const int i = p(mp);
    if (i == mp) continue;
    for (int j = 1; j <= m; ++j) std::swap(z(i, j), z(mp, j));
  }
}

}  // namespace vorx

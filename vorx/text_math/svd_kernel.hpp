// vorx/text_math/svd_kernel.hpp: the one singular value decomposition of the
// library, by the Golub-Reinsch method (Householder bidiagonalisation,
// accumulation of the transformations, implicitly shifted QR sweeps), over
// float and double. svdcmp and rank (linear_algebra_svd.cpp) and the
// eigen-solver's svd and minfit (eigen/eispack_svd.cpp) are entry points on
// it that differ only in the options below. Included by those sources only.
#ifndef VORX_TEXT_MATH_SVD_KERNEL_HPP
#define VORX_TEXT_MATH_SVD_KERNEL_HPP

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "vorx/text_math/dense_matrix.hpp"

namespace vorx::svd_detail {

template <class T>
T pythag(T a, T b) {
  const T p = std::abs(a);
  const T q = std::abs(b);
  if (p > q) {
    const T r = q / p;
    return p * std::sqrt(T(1) + r * r);
  }
  if (q < std::numeric_limits<T>::min()) return T(0);
  const T r = p / q;
  return q * std::sqrt(T(1) + r * r);
}

template <class T>
struct svd_options {
  // A scale, pivot or rotation length at or below tau counts as zero.
  T tau = std::numeric_limits<T>::min();
  // QR sweeps one singular value may take before the decomposition gives up.
  int max_sweeps = 499;
  // A converged value of exactly zero is negated too (it becomes -0 and its
  // column of V changes sign), as a classic library's users expect.
  bool negate_zero = false;
  // U accumulated into a; otherwise a is only work space (and may hold V).
  bool want_u = true;
  bool want_v = true;
  // Right-hand sides that take every left transformation, returning U^T B:
  // at least max(m, n) rows; no columns for none.
  dense_view<T> b{};
};

// Plane rotation of columns p and q over rows 0..nr-1:
// (x, z) -> (x c + z s, -x s + z c).
template <class T>
inline void rotate_columns(dense_view<T> m, int nr, int p, int q, T c, T s) {
  // Distinct columns never overlap; saying so lets the loop vectorise.
  T* __restrict cp = m.col(p);
  T* __restrict cq = m.col(q);
  for (int r = 0; r < nr; ++r) {
    const T x = cp[r];
    const T z = cq[r];
    cp[r] = x * c + z * s;
    cq[r] = -x * s + z * c;
  }
}

// The same rotation of rows p and q over every column.
template <class T>
inline void rotate_rows(dense_view<T> m, int p, int q, T c, T s) {
  for (int j = 0; j < m.cols; ++j) {
    const T y = m(p, j);
    const T z = m(q, j);
    m(p, j) = y * c + z * s;
    m(q, j) = -y * s + z * c;
  }
}

// Negligible against the norm estimate by rounding: the sum is rounded to T
// before the comparison, which the build guarantees (SSE arithmetic, no
// contraction, no reassociation).
template <class T>
inline bool absorbed(T x, T anorm) {
  const T sum = std::abs(x) + anorm;
  return sum == anorm;
}

// out[j] = sum over k = k0..k1-1 of x[k] m(k, j), for j = j0..j1-1. Each sum
// runs over k in order from +0, as a plain loop would; taking four columns
// at once only overlaps the four chains of additions.
template <class T>
void column_dots(const T* x, dense_view<T> m, int j0, int j1, int k0, int k1, T* out) {
  int j = j0;
  for (; j + 4 <= j1; j += 4) {
    const T* c0 = m.col(j);
    const T* c1 = m.col(j + 1);
    const T* c2 = m.col(j + 2);
    const T* c3 = m.col(j + 3);
    T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int k = k0; k < k1; ++k) {
      const T xk = x[k];
      s0 += xk * c0[k];
      s1 += xk * c1[k];
      s2 += xk * c2[k];
      s3 += xk * c3[k];
    }
    out[j] = s0;
    out[j + 1] = s1;
    out[j + 2] = s2;
    out[j + 3] = s3;
  }
  for (; j < j1; ++j) {
    const T* c = m.col(j);
    T s = 0;
    for (int k = k0; k < k1; ++k) s += x[k] * c[k];
    out[j] = s;
  }
}

// A = U diag(w) V^T for the m x n matrix a (m = a.rows, n = a.cols): a is
// replaced by U (when wanted), v receives V itself (n x n; it may be a
// itself when U is not wanted), w the singular values, non-negative and
// unsorted. Returns 0, or the index from 1 of the singular value that did
// not converge; the call then stops at once.
template <class T>
int golub_reinsch(dense_view<T> a, std::span<T> w, dense_view<T> v, const svd_options<T>& opt) {
  const int m = a.rows;
  const int n = a.cols;
  if (n <= 0) return 0;
  const T tau = opt.tau;
  const dense_view<T> b = opt.b;
  const bool with_b = b.cols > 0;
  std::vector<T> e(n, T(0));
  std::vector<T> t(std::max({m, n, b.cols}), T(0));

  // Phase 1: Householder reduction to upper bidiagonal form.
  T g = 0, scale = 0;
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    e[i] = scale * g;
    g = scale = T(0);
    if (i < m) {
      T* ci = a.col(i);
      for (int k = i; k < m; ++k) scale += std::abs(ci[k]);
      if (std::abs(scale) > tau) {
        for (int k = i; k < m; ++k) ci[k] = ci[k] / scale;
        T s = 0;
        for (int k = i; k < m; ++k) s += ci[k] * ci[k];
        const T f = ci[i];
        g = f >= T(0) ? -std::sqrt(s) : std::sqrt(s);
        const T h = f * g - s;
        ci[i] = f - g;
        column_dots<T>(ci, a, l, n, i, m, t.data());
        for (int j = l; j < n; ++j) t[j] = t[j] / h;
        for (int j = l; j < n; ++j) {
          T* cj = a.col(j);
          const T tj = t[j];
          for (int k = i; k < m; ++k) cj[k] = cj[k] + ci[k] * tj;
        }
        if (with_b) {
          column_dots<T>(ci, b, 0, b.cols, i, m, t.data());
          for (int j = 0; j < b.cols; ++j) {
            T* bj = b.col(j);
            const T tj = t[j] / h;
            for (int k = i; k < m; ++k) bj[k] = bj[k] + ci[k] * tj;
          }
        }
        for (int k = i; k < m; ++k) ci[k] = ci[k] * scale;
      }
    }
    w[i] = scale * g;
    g = scale = T(0);
    if (i < m && i != n - 1) {
      for (int j = l; j < n; ++j) scale += std::abs(a(i, j));
      if (std::abs(scale) > tau) {
        for (int j = l; j < n; ++j) a(i, j) = a(i, j) / scale;
        T s = 0;
        for (int j = l; j < n; ++j) s += a(i, j) * a(i, j);
        const T f = a(i, l);
        g = f >= T(0) ? -std::sqrt(s) : std::sqrt(s);
        const T h = f * g - s;
        a(i, l) = f - g;
        for (int j = l; j < n; ++j) e[j] = a(i, j) / h;
        // t(k) = sum over j of a(k, j) a(i, j), each sum taken over j in
        // order; running the columns outside keeps that order per k and reads
        // the columns contiguously.
        for (int k = l; k < m; ++k) t[k] = T(0);
        for (int j = l; j < n; ++j) {
          const T* cj = a.col(j);
          const T aij = cj[i];
          for (int k = l; k < m; ++k) t[k] += cj[k] * aij;
        }
        for (int j = l; j < n; ++j) {
          T* cj = a.col(j);
          const T ej = e[j];
          for (int k = l; k < m; ++k) cj[k] = cj[k] + t[k] * ej;
        }
        for (int j = l; j < n; ++j) a(i, j) = a(i, j) * scale;
      }
    }
  }
  T anorm = 0;
  for (int i = 0; i < n; ++i) {
    const T x = std::abs(w[i]) + std::abs(e[i]);
    if (x > anorm || std::isnan(x)) anorm = x;
  }

  // Phase 2: accumulation of the right-hand transformations into v. Row i
  // of a is copied first, so that v may be a itself.
  if (opt.want_v) {
    std::vector<T> row(n);
    for (int i = n - 1; i >= 0; --i) {
      const int l = i + 1;
      if (i < n - 1) {
        const T gi = e[l];
        if (std::abs(gi) > tau) {
          for (int j = l; j < n; ++j) row[j] = a(i, j);
          T* vi = v.col(i);
          for (int j = l; j < n; ++j) vi[j] = (row[j] / row[l]) / gi;
          column_dots<T>(row.data(), v, l, n, l, n, t.data());
          for (int j = l; j < n; ++j) {
            T* vj = v.col(j);
            const T tj = t[j];
            for (int k = l; k < n; ++k) vj[k] = vj[k] + vi[k] * tj;
          }
        }
        for (int j = l; j < n; ++j) {
          v(i, j) = T(0);
          v(j, i) = T(0);
        }
      }
      v(i, i) = T(1);
    }
  }
  // Below row m the right-hand sides take no transformation: U^T B has
  // n rows, the last n - m of them zero.
  if (with_b)
    for (int j = 0; j < b.cols; ++j)
      for (int i = std::max(m, 0); i < n; ++i) b(i, j) = T(0);

  // Phase 3: accumulation of the left-hand transformations into a.
  if (opt.want_u) {
    for (int i = std::min(m, n) - 1; i >= 0; --i) {
      const int l = i + 1;
      T gi = w[i];
      for (int j = l; j < n; ++j) a(i, j) = T(0);
      T* ci = a.col(i);
      if (std::abs(gi) > tau) {
        gi = T(1) / gi;
        column_dots<T>(ci, a, l, n, l, m, t.data());
        for (int j = l; j < n; ++j) t[j] = (t[j] / ci[i]) * gi;
        for (int j = l; j < n; ++j) {
          T* cj = a.col(j);
          const T tj = t[j];
          for (int k = i; k < m; ++k) cj[k] = cj[k] + ci[k] * tj;
        }
        for (int k = i; k < m; ++k) ci[k] = ci[k] * gi;
      } else {
        for (int k = i; k < m; ++k) ci[k] = T(0);
      }
      ci[i] = ci[i] + T(1);
    }
  }
  const auto rotate_left = [&](int p, int q, T c, T s) {
    if (opt.want_u) rotate_columns(a, m, p, q, c, s);
    if (with_b) rotate_rows(b, p, q, c, s);
  };

  // Phase 4: diagonalisation of the bidiagonal form.
  for (int k = n - 1; k >= 0; --k) {
    for (int sweeps = 0;; ++sweeps) {
      int l = k;
      bool cancel = false;
      for (; l >= 0; --l) {
        if (absorbed(e[l], anorm)) break;
        // e(1) is zero by construction, so the search stops at the first
        // element whatever the norm estimate holds (a NaN included).
        if (l == 0) break;
        if (absorbed(w[l - 1], anorm)) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        const int nm = l - 1;
        T c = 0, s = 1;
        for (int i = l; i <= k; ++i) {
          const T f = s * e[i];
          e[i] = c * e[i];
          if (absorbed(f, anorm)) break;
          const T gg = w[i];
          T h = pythag(f, gg);
          w[i] = h;
          h = T(1) / h;
          c = gg * h;
          s = -f * h;
          rotate_left(nm, i, c, s);
        }
      }
      T z = w[k];
      if (l == k) {
        if (z < T(0) || (opt.negate_zero && z == T(0))) {
          w[k] = -z;
          if (opt.want_v) {
            T* vk = v.col(k);
            for (int j = 0; j < n; ++j) vk[j] = -vk[j];
          }
        }
        break;
      }
      if (sweeps == opt.max_sweeps) return k + 1;
      T x = w[l];
      const int nm = k - 1;
      T y = w[nm];
      T gg = e[nm];
      T h = e[k];
      T f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (T(2) * h * y);
      gg = pythag(f, T(1));
      const T gsign = f >= T(0) ? std::abs(gg) : -std::abs(gg);
      f = ((x - z) * (x + z) + h * ((y / (f + gsign)) - h)) / x;
      T c = 1, s = 1;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        gg = e[i];
        y = w[i];
        h = s * gg;
        gg = c * gg;
        z = pythag(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + gg * s;
        gg = -x * s + gg * c;
        h = y * s;
        y = y * c;
        if (opt.want_v) rotate_columns(v, n, j, i, c, s);
        z = pythag(f, h);
        w[j] = z;
        if (std::abs(z) > tau) {
          z = T(1) / z;
          c = f * z;
          s = h * z;
        }
        f = c * gg + s * y;
        x = -s * gg + c * y;
        rotate_left(j, i, c, s);
      }
      e[l] = T(0);
      e[k] = f;
      w[k] = x;
    }
  }
  return 0;
}

}  // namespace vorx::svd_detail

#endif

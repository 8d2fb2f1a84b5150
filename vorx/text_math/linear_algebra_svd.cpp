// vorx/text_math/linear_algebra_svd.cpp: singular value decomposition by the
// Golub-Reinsch method (Householder bidiagonalisation, accumulation of both
// transformations, implicitly shifted QR sweeps), the numerical rank taken
// from it, and the linear-dependence tests built on the rank.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void mathgen_fail(std::string_view why) { raise_error(err_mathgen, err_mathgen_mess, why); }

template <class T>
T pythag_impl(T a, T b) {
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
struct svd_texts;
template <>
struct svd_texts<float> {
  static constexpr std::string_view dims = " => Physical dimensions of arguments in SVDcmp_sp are not compatible ";
  static constexpr std::string_view conv = " => SVDcmp_sp: convergence not reached ! ";
};
template <>
struct svd_texts<double> {
  static constexpr std::string_view dims = " => Physical dimensions of arguments in SVDcmp_dp are not compatible ";
  static constexpr std::string_view conv = " => SVDcmp_dp: convergence not reached ! ";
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

template <class T>
void svdcmp_impl(dense_view<T> a, std::span<T> w, dense_view<T> v) {
  init_err_mathgen();
  const int m = a.rows;
  const int n = a.cols;
  if (w.size() != static_cast<std::size_t>(n) || v.rows != n || v.cols != n) {
    mathgen_fail(svd_texts<T>::dims);
    return;
  }
  if (n <= 0) return;
  const T tau = std::numeric_limits<T>::min();
  std::vector<T> e(n, T(0));
  std::vector<T> t(std::max(m, n), T(0));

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

  // Phase 2: accumulation of the right-hand transformations into v.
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

  // Phase 3: accumulation of the left-hand transformations into a.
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

  // Phase 4: diagonalisation of the bidiagonal form.
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= 500; ++its) {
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
          T h = pythag_impl(f, gg);
          w[i] = h;
          h = T(1) / h;
          c = gg * h;
          s = -f * h;
          rotate_columns(a, m, nm, i, c, s);
        }
      }
      T z = w[k];
      if (l == k) {
        if (z < T(0)) {
          w[k] = -z;
          T* vk = v.col(k);
          for (int j = 0; j < n; ++j) vk[j] = -vk[j];
        }
        break;
      }
      if (its == 500) {
        mathgen_fail(svd_texts<T>::conv);
        return;
      }
      T x = w[l];
      const int nm = k - 1;
      T y = w[nm];
      T gg = e[nm];
      T h = e[k];
      T f = ((y - z) * (y + z) + (gg - h) * (gg + h)) / (T(2) * h * y);
      gg = pythag_impl(f, T(1));
      const T gsign = f >= T(0) ? std::abs(gg) : -std::abs(gg);
      f = ((x - z) * (x + z) + h * ((y / (f + gsign)) - h)) / x;
      T c = 1, s = 1;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        gg = e[i];
        y = w[i];
        h = s * gg;
        gg = c * gg;
        z = pythag_impl(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + gg * s;
        gg = -x * s + gg * c;
        h = y * s;
        y = y * c;
        rotate_columns(v, n, j, i, c, s);
        z = pythag_impl(f, h);
        w[j] = z;
        if (std::abs(z) > tau) {
          z = T(1) / z;
          c = f * z;
          s = h * z;
        }
        f = c * gg + s * y;
        x = -s * gg + c * y;
        rotate_columns(a, m, j, i, c, s);
      }
      e[l] = T(0);
      e[k] = f;
      w[k] = x;
    }
  }
}

template <class T>
void rank_impl(dense_view<const T> a, T tol, int32_t& r) {
  dense_matrix<T> u(a);
  const int n = u.cols();
  std::vector<T> w(n);
  dense_matrix<T> v(n, n);
  svdcmp_impl<T>(u, w, v);
  r = 0;
  if (err_mathgen || n < 1) return;
  for (T x : w)
    if (x > tol) ++r;  // strict: a value equal to tol does not count, nor a NaN
}

template <class T>
dense_matrix<T> outerprod_impl(std::span<const T> a, std::span<const T> b) {
  dense_matrix<T> r(static_cast<int>(a.size()), static_cast<int>(b.size()));
  for (std::size_t j = 0; j < b.size(); ++j)
    for (std::size_t i = 0; i < a.size(); ++i) r(static_cast<int>(i), static_cast<int>(j)) = a[i] * b[j];
  return r;
}

// ---- linear dependence --------------------------------------------------------

struct dependence_texts {
  std::string_view dims;
  std::string_view incompatible;
};

constexpr double dependence_tol = 1.0e-6;

// Real and integer members: every value passes through a 4-byte real before
// it is widened, as the integer member's conversion does.
template <class E>
void linear_dependent_real(std::span<const E> a, int na, dense_view<const E> b, int nb, int mb, bool& info,
                           const dependence_texts& texts) {
  init_err_mathgen();
  info = true;
  if (nb > b.rows || mb > b.cols || na < 0 || static_cast<std::size_t>(na) > a.size() || nb < 0 || mb < 0) {
    mathgen_fail(texts.dims);
    return;
  }
  auto wide = [](E x) { return static_cast<double>(static_cast<float>(x)); };
  const int order = std::max(nb, mb) + 1;
  if (na == mb) {
    if (nb + 1 > mb) return;  // nb + 1 vectors in a space of dimension mb
    dense_matrix<double> work(order, order);
    for (int j = 0; j < mb; ++j) {
      for (int i = 0; i < nb; ++i) work(i, j) = wide(b(i, j));
      work(nb, j) = wide(a[j]);
    }
    int32_t r;
    rank_impl<double>(work, dependence_tol, r);
    if (r == std::min(mb, nb + 1)) info = false;
  } else if (na == nb) {
    if (mb + 1 > nb) return;
    dense_matrix<double> work(order, order);
    for (int i = 0; i < nb; ++i) {
      for (int j = 0; j < mb; ++j) work(i, j) = wide(b(i, j));
      work(i, mb) = wide(a[i]);
    }
    int32_t r;
    rank_impl<double>(work, dependence_tol, r);
    if (r == std::min(nb, mb + 1)) info = false;
  } else {
    mathgen_fail(texts.incompatible);
  }
}

}  // namespace

float pythag(float a, float b) { return pythag_impl(a, b); }
double pythag(double a, double b) { return pythag_impl(a, b); }

dense_matrix<float> outerprod(std::span<const float> a, std::span<const float> b) { return outerprod_impl(a, b); }
dense_matrix<double> outerprod(std::span<const double> a, std::span<const double> b) { return outerprod_impl(a, b); }

void svdcmp(dense_view<float> a, std::span<float> w, dense_view<float> v) { svdcmp_impl(a, w, v); }
void svdcmp(dense_view<double> a, std::span<double> w, dense_view<double> v) { svdcmp_impl(a, w, v); }

void rank(dense_view<const float> a, float tol, int32_t& r) { rank_impl(a, tol, r); }
void rank(dense_view<const double> a, double tol, int32_t& r) { rank_impl(a, tol, r); }

void linear_dependentr(std::span<const float> a, int na, dense_view<const float> b, int nb, int mb, bool& info) {
  linear_dependent_real(a, na, b, nb, mb, info,
                        {" Linear_DependentR: Error in dimension of input matrix or vector",
                         " Linear_DependentR: input dimension of vector incompatible with matrix"});
}

void linear_dependenti(std::span<const int32_t> a, int na, dense_view<const int32_t> b, int nb, int mb, bool& info) {
  linear_dependent_real(a, na, b, nb, mb, info,
                        {" Linear_DependentI: Error in dimension of input matrix or vector",
                         " Linear_DependentI: input dimension of vector incompatible with matrix"});
}

// Each complex vector x + iy stands for the two real vectors (x, y) and
// (-y, x), so the real rank is twice the complex rank.
void linear_dependentc(std::span<const std::complex<float>> a, int na, dense_view<const std::complex<float>> b, int nb,
                       int mb, bool& info) {
  init_err_mathgen();
  info = true;
  if (nb > b.rows || mb > b.cols || na < 0 || static_cast<std::size_t>(na) > a.size() || nb < 0 || mb < 0) {
    mathgen_fail(" Linear_DependentC: Error in dimension of input matrix or vector");
    return;
  }
  const int order = 2 * std::max(nb, mb) + 2;
  auto re = [](std::complex<float> z) { return static_cast<double>(z.real()); };
  auto im = [](std::complex<float> z) { return static_cast<double>(z.imag()); };
  if (na == mb) {
    if (!(2 * nb + 1 < 2 * mb)) return;
    dense_matrix<double> work(order, order);
    for (int j = 0; j < mb; ++j) {
      for (int i = 0; i < nb; ++i) {
        const std::complex<float> z = b(i, j);
        work(i, j) = re(z);
        work(i, mb + j) = im(z);
        work(nb + i, j) = -im(z);
        work(nb + i, mb + j) = re(z);
      }
      work(2 * nb, j) = re(a[j]);
      work(2 * nb, mb + j) = im(a[j]);
      work(2 * nb + 1, j) = -im(a[j]);
      work(2 * nb + 1, mb + j) = re(a[j]);
    }
    int32_t r;
    rank_impl<double>(work, dependence_tol, r);
    if (r == std::min(2 * mb, 2 * nb + 2)) info = false;
  } else if (na == nb) {
    if (!(2 * mb + 1 < 2 * nb)) return;
    dense_matrix<double> work(order, order);
    for (int i = 0; i < nb; ++i) {
      for (int j = 0; j < mb; ++j) {
        const std::complex<float> z = b(i, j);
        work(i, j) = re(z);
        work(nb + i, j) = im(z);
        work(i, mb + j) = -im(z);
        work(nb + i, mb + j) = re(z);
      }
      work(i, 2 * mb) = re(a[i]);
      work(nb + i, 2 * mb) = im(a[i]);
      work(i, 2 * mb + 1) = -im(a[i]);
      work(nb + i, 2 * mb + 1) = re(a[i]);
    }
    int32_t r;
    rank_impl<double>(work, dependence_tol, r);
    if (r == std::min(2 * nb, 2 * mb + 2)) info = false;
  } else {
    mathgen_fail(" Linear_DependentC: input dimension of vector incompatible with matrix");
  }
}

}  // namespace vorx

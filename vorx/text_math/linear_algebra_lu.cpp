// vorx/text_math/linear_algebra_lu.cpp: LU decomposition with implicit row
// scaling, the substitution sweeps that solve with its factors, the inversion
// built on the two, the in-place Gauss-Jordan inversion, and the determinants
// taken through the LU factors.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Row and pivot tolerance of the decomposition, and the floor of the
// inversion's determinant test. The double member keeps the 4-byte 1.0e-36
// widened, so both precisions reject the same determinants.
template <class T>
struct lu_limits;
template <>
struct lu_limits<float> {
  static constexpr float tiny = 1.0e-7f;
  static constexpr float det_floor = 1.0e-36f;
};
template <>
struct lu_limits<double> {
  static constexpr double tiny = 1.0e-35;
  static constexpr double det_floor = static_cast<double>(1.0e-36f);
};

int first_largest(std::span<const float> a) { return imaxloc_sp(a); }
int first_largest(std::span<const double> a) { return imaxloc_dp(a); }

template <class T>
void lu_decomp_impl(dense_view<T> a, T& d, bool& singular, std::span<int32_t> indx) {
  const T tiny = lu_limits<T>::tiny;
  const int n = a.rows;
  const int nrec = static_cast<int>(std::min<std::size_t>(indx.size(), n > 0 ? static_cast<std::size_t>(n) : 0));
  singular = false;
  d = T(1);
  for (int i = 0; i < nrec; ++i) indx[i] = i + 1;
  if (n <= 0) return;
  if (a.cols < n) {  // not square: no factorisation possible
    singular = true;
    return;
  }

  // Largest magnitude of each row, gathered column by column.
  std::vector<T> vv(n, T(0));
  for (int j = 0; j < n; ++j) {
    const T* cj = a.col(j);
    for (int i = 0; i < n; ++i) {
      T x = std::abs(cj[i]);
      if (x > vv[i] || std::isnan(x)) vv[i] = x;
    }
  }
  for (int i = 0; i < n; ++i)
    if (!(vv[i] > tiny)) {  // a (near) zero row: nothing to factorise
      singular = true;
      return;
    }
  for (int i = 0; i < n; ++i) vv[i] = T(1) / vv[i];

  std::vector<T> scaled(n);
  for (int j = 0; j < n; ++j) {
    T* cj = a.col(j);
    for (int k = j; k < n; ++k) scaled[k - j] = vv[k] * std::abs(cj[k]);
    // Among equal scaled magnitudes the upper row wins.
    const int imax = j - 1 + first_largest(std::span<const T>(scaled.data(), static_cast<std::size_t>(n - j)));
    if (imax != j) {
      for (int k = 0; k < n; ++k) std::swap(a(imax, k), a(j, k));
      d = -d;
      vv[imax] = vv[j];
    }
    if (j < nrec) indx[j] = imax + 1;
    // A small pivot of either sign becomes +tiny, so the factors stay usable.
    if (!(std::abs(cj[j]) > tiny)) {
      cj[j] = tiny;
      singular = true;
    }
    const T piv = cj[j];
    for (int i = j + 1; i < n; ++i) cj[i] = cj[i] / piv;
    for (int k = j + 1; k < n; ++k) {
      T* ck = a.col(k);
      const T ajk = ck[j];
      for (int i = j + 1; i < n; ++i) ck[i] = ck[i] - cj[i] * ajk;
    }
  }
}

// Forward and backward sweeps for NB right-hand sides at once. Right-hand
// side c, component k lives at b[k * NB + c]; at(i, k) reads factor (i, k).
// Each right-hand side keeps its own first non-zero component: the sums of a
// side start there, and since its earlier components are zeros that add only
// +0 to a sum begun at +0, summing from the earliest start of the block gives
// every side the same bits as a sum of its own (given finite factors).
template <int NB, class T, class At>
void lu_sweeps(const At& at, int n, const int32_t* indx, T* b) {
  int first[NB];
  for (int c = 0; c < NB; ++c) first[c] = -1;
  int kstart = -1;
  for (int i = 0; i < n; ++i) {
    const int l = indx[i] - 1;
    T s[NB];
    for (int c = 0; c < NB; ++c) {
      s[c] = b[l * NB + c];
      b[l * NB + c] = b[i * NB + c];
    }
    if (kstart >= 0) {
      T acc[NB];
      for (int c = 0; c < NB; ++c) acc[c] = T(0);
      for (int k = kstart; k < i; ++k) {
        const T aik = at(i, k);
        // Unrolled, the sums stay in registers instead of on the stack.
#pragma GCC unroll 8
        for (int c = 0; c < NB; ++c) acc[c] += aik * b[k * NB + c];
      }
      for (int c = 0; c < NB; ++c)
        if (first[c] >= 0) s[c] = s[c] - acc[c];
    }
    for (int c = 0; c < NB; ++c) {
      if (first[c] < 0 && s[c] != T(0)) {  // a NaN counts as non-zero
        first[c] = i;
        if (kstart < 0) kstart = i;
      }
      b[i * NB + c] = s[c];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    T acc[NB];
    for (int c = 0; c < NB; ++c) acc[c] = T(0);
    for (int k = i + 1; k < n; ++k) {
      const T aik = at(i, k);
#pragma GCC unroll 8
      for (int c = 0; c < NB; ++c) acc[c] += aik * b[k * NB + c];
    }
    const T aii = at(i, i);
    for (int c = 0; c < NB; ++c) b[i * NB + c] = (b[i * NB + c] - acc[c]) / aii;
  }
}

template <class T>
void lu_backsub_impl(dense_view<const T> a, std::span<const int32_t> indx, std::span<T> b) {
  const int n = a.rows;
  if (n <= 0) return;
  if (a.cols < n || indx.size() < static_cast<std::size_t>(n) || b.size() < static_cast<std::size_t>(n)) return;
  for (int i = 0; i < n; ++i)  // an interchange record from elsewhere must still name rows of a
    if (indx[i] < 1 || indx[i] > n) return;
  lu_sweeps<1>([&](int i, int k) { return a(i, k); }, n, indx.data(), b.data());
}

template <class T>
void copy_block(dense_view<const T> from, dense_view<T> to, int n) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) to(i, j) = from(i, j);
}

template <class T>
void invert_matrix_impl(dense_view<const T> a, dense_view<T> b, bool& singular, std::span<int32_t> perm) {
  const int n = a.rows;
  const int nrec = static_cast<int>(std::min<std::size_t>(perm.size(), n > 0 ? static_cast<std::size_t>(n) : 0));
  singular = false;
  if (n <= 0) return;
  if (a.cols < n || b.rows < n || b.cols < n) {
    for (int i = 0; i < nrec; ++i) perm[i] = i + 1;
    singular = true;
    return;
  }
  // The private copy is taken before b is touched, so a and b may share storage.
  dense_matrix<T> w(dense_view<const T>(a.p, n, n, a.ld));
  std::vector<int32_t> indx(n);
  T d;
  lu_decomp_impl<T>(w, d, singular, indx);
  for (int i = 0; i < nrec; ++i) perm[i] = indx[i];
  if (singular) {
    copy_block<T>(w, b, n);
    return;
  }
  T s = T(0);
  for (int i = 0; i < n; ++i) s += std::log(std::abs(w(i, i)));
  if (!(std::exp(s) > lu_limits<T>::det_floor)) {
    singular = true;
    copy_block<T>(w, b, n);
    return;
  }

  // The sweeps read rows of the factors: a transposed copy makes them
  // contiguous, and blocks of right-hand sides share every factor read.
  std::vector<T> wt(static_cast<std::size_t>(n) * n);
  bool finite = true;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const T x = w(i, j);
      wt[static_cast<std::size_t>(i) * n + j] = x;
      if (!std::isfinite(x)) finite = false;
    }
  auto rows = [&](int i, int k) { return wt[static_cast<std::size_t>(i) * n + k]; };
  constexpr int nb = 8;
  std::vector<T> rhs(static_cast<std::size_t>(n) * nb);
  // Blocking relies on zeros staying zeros in the sums; with infinite factors
  // that fails (0 * inf), so each column is then solved on its own.
  const int step = finite ? nb : 1;
  for (int c0 = 0; c0 < n; c0 += step) {
    const int nc = std::min(step, n - c0);
    std::fill(rhs.begin(), rhs.end(), T(0));
    for (int c = 0; c < nc; ++c) rhs[static_cast<std::size_t>(c0 + c) * step + c] = T(1);
    if (step == nb)
      lu_sweeps<nb>(rows, n, indx.data(), rhs.data());
    else
      lu_sweeps<1>(rows, n, indx.data(), rhs.data());
    for (int c = 0; c < nc; ++c) {
      T* bc = b.col(c0 + c);
      for (int i = 0; i < n; ++i) bc[i] = rhs[static_cast<std::size_t>(i) * step + c];
    }
  }
}

template <class T>
void determinant_impl(dense_view<const T> a, int n, T& det) {
  if (n <= 0) {
    det = T(1);
    return;
  }
  if (n > a.rows || n > a.cols) {
    det = T(0);
    return;
  }
  dense_matrix<T> w(dense_view<const T>(a.p, n, n, a.ld));
  T d;
  bool singular;
  lu_decomp_impl<T>(w, d, singular, {});
  if (singular) {
    det = T(0);
    return;
  }
  // The product of the pivots through logarithms: it neither overflows nor
  // underflows on the way, only in the final exponential.
  T sign = d;
  T s = T(0);
  for (int i = 0; i < n; ++i) {
    if (w(i, i) < T(0)) sign = -sign;
    s += std::log(std::abs(w(i, i)));
  }
  det = sign * std::exp(s);
}

}  // namespace

void lu_decomp(dense_view<float> a, float& d, bool& singular, std::span<int32_t> indx) {
  lu_decomp_impl(a, d, singular, indx);
}
void lu_decomp(dense_view<double> a, double& d, bool& singular, std::span<int32_t> indx) {
  lu_decomp_impl(a, d, singular, indx);
}

void lu_backsub(dense_view<const float> a, std::span<const int32_t> indx, std::span<float> b) {
  lu_backsub_impl(a, indx, b);
}
void lu_backsub(dense_view<const double> a, std::span<const int32_t> indx, std::span<double> b) {
  lu_backsub_impl(a, indx, b);
}

void invert_matrix(dense_view<const float> a, dense_view<float> b, bool& singular, std::span<int32_t> perm) {
  invert_matrix_impl(a, b, singular, perm);
}
void invert_matrix(dense_view<const double> a, dense_view<double> b, bool& singular, std::span<int32_t> perm) {
  invert_matrix_impl(a, b, singular, perm);
}

void matinv(dense_view<float> a, int n, bool& singular) {
  singular = false;
  if (n <= 0) return;
  if (n > a.rows || n > a.cols) {  // the block does not exist
    singular = true;
    return;
  }
  // Kept so that a singular block can be handed back unchanged rather than
  // half eliminated.
  dense_matrix<float> saved(dense_view<const float>(a.p, n, n, a.ld));
  std::vector<int> ik(n), jk(n);
  for (int k = 0; k < n; ++k) {
    // Pivot: the largest magnitude of the remaining block, the last of equal
    // magnitudes in row-by-row order. Scanned by columns for locality, which
    // picks the same element: a later row wins, then a later column.
    float amax = 0.0f;
    float mag = 0.0f;
    int pi = -1, pj = -1;
    for (int j = k; j < n; ++j) {
      const float* cj = a.col(j);
      for (int i = k; i < n; ++i) {
        const float x = std::abs(cj[i]);
        if (x > mag || (x == mag && (i > pi || (i == pi && j > pj)))) {
          mag = x;
          amax = cj[i];
          pi = i;
          pj = j;
        }
      }
    }
    if (pi < 0 || amax == 0.0f || !std::isfinite(amax)) {
      copy_block<float>(saved, a, n);
      singular = true;
      return;
    }
    ik[k] = pi;
    jk[k] = pj;
    if (pi > k)
      for (int j = 0; j < n; ++j) {
        const float s = a(k, j);
        a(k, j) = a(pi, j);
        a(pi, j) = -s;
      }
    if (pj > k) {
      float* ck = a.col(k);
      float* cj = a.col(pj);
      for (int i = 0; i < n; ++i) {
        const float s = ck[i];
        ck[i] = cj[i];
        cj[i] = -s;
      }
    }
    float* ck = a.col(k);
    for (int i = 0; i < n; ++i)
      if (i != k) ck[i] = ck[i] / (-amax);
    for (int j = 0; j < n; ++j) {
      if (j == k) continue;
      float* cj = a.col(j);
      const float akj = cj[k];
      for (int i = 0; i < n; ++i)
        if (i != k) cj[i] = cj[i] + ck[i] * akj;
    }
    for (int j = 0; j < n; ++j)
      if (j != k) a(k, j) = a(k, j) / amax;
    ck[k] = 1.0f / amax;
  }
  for (int k = n - 1; k >= 0; --k) {
    const int j = ik[k];
    if (j > k) {
      float* ck = a.col(k);
      float* cj = a.col(j);
      for (int i = 0; i < n; ++i) {
        const float s = ck[i];
        ck[i] = -cj[i];
        cj[i] = s;
      }
    }
    const int i = jk[k];
    if (i > k)
      for (int jj = 0; jj < n; ++jj) {
        const float s = a(k, jj);
        a(k, jj) = -a(i, jj);
        a(i, jj) = s;
      }
  }
}

void determinant(dense_view<const float> a, int n, float& det) { determinant_impl(a, n, det); }
void determinant(dense_view<const double> a, int n, double& det) { determinant_impl(a, n, det); }

void determinant(dense_view<const std::complex<float>> a, int n, float& det) {
  if (n <= 0) {
    det = 1.0f;
    return;
  }
  if (n > a.rows || n > a.cols) {
    det = 0.0f;
    return;
  }
  // The real form [[Re, -Im], [Im, Re]] has determinant |det a|^2.
  dense_matrix<float> m(2 * n, 2 * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const std::complex<float> z = a(i, j);
      m(i, j) = z.real();
      m(i, n + j) = -z.imag();
      m(n + i, j) = z.imag();
      m(n + i, n + j) = z.real();
    }
  determinant_impl<float>(m, 2 * n, det);
}

}  // namespace vorx

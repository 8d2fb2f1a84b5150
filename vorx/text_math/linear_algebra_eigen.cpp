// vorx/text_math/linear_algebra_eigen.cpp: eigenvalues and eigenvectors of
// real symmetric and complex Hermitian matrices in single precision:
// Householder tridiagonalisation and QL iteration with implicit shifts (the
// library's kernels, with this module's tolerances), the descending sort,
// and the two drivers.
#include <algorithm>
#include <cmath>
#include <complex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/householder_tridiagonal.hpp"
#include "vorx/text_math/linear_algebra.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/tridiagonal_ql.hpp"

namespace vorx {

namespace {

[[gnu::cold]] void mathgen_fail(std::string_view why) { raise_error(err_mathgen, err_mathgen_mess, why); }

// Tolerance tests of these routines compare a 4-byte value widened to 8 bytes
// with ep_ss.
inline bool above_tol(float x) { return static_cast<double>(x) > ep_ss; }

// The loops below follow the classical formulation with indices from 1;
// these accessors translate once.
struct mat1 {
  dense_view<float> m;
  float& operator()(int i, int j) const { return m(i - 1, j - 1); }
};
struct vec1 {
  float* p;
  float& operator()(int i) const { return p[i - 1]; }
};

void tred_impl(dense_view<float> av, int n, float* dp, float* ep, bool want_q) {
  const mat1 a{av};
  const vec1 d{dp}, e{ep};
  const auto negligible = [](float x) { return !above_tol(std::abs(x)); };
  householder_detail::householder_tridiagonal<float>(n, a, d, e, a, negligible, true, want_q);
}

// Off-diagonal e(m) is negligible when the residue of adding it to the two
// diagonal magnitudes is within ep_ss, or when that sum absorbs it entirely.
// The residue alone also measures the rounding of |d(m)| + |d(m+1)|, which
// in single precision is far above ep_ss for most pairs of values even with
// e(m) = 0, and would let the iteration run to its limit on a diagonal matrix.
inline bool negligible_offdiag(float em, float dm, float dm1) {
  const float ae = std::abs(em), a1 = std::abs(dm), a2 = std::abs(dm1);
  const float residue = ((ae + a1) + a2) - a1 - a2;
  if (!(static_cast<double>(std::abs(residue)) > ep_ss)) return true;
  const float dd = a1 + a2;
  return ae + dd == dd;
}

void tqli_impl(float* dp, float* ep, int n, dense_view<float>* zv, std::string_view too_many) {
  init_err_mathgen();
  const vec1 d{dp}, e{ep};
  if (n < 1) return;
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  e(n) = 0.0f;
  const auto split = [&](int l) {
    int m = l;
    for (; m <= n - 1; ++m)
      if (negligible_offdiag(e(m), d(m), d(m + 1))) break;
    return m;
  };
  // Square roots of sums of squares taken directly, without scaling.
  const auto length = [](float a, float b) { return std::sqrt(a * a + b * b); };
  const auto vanishes = [](float r) { return !above_tol(std::abs(r)); };
  const auto rotate = [&](int i, float s, float c) {
    if (!zv) return;
    float* zi = zv->col(i - 1);
    float* zi1 = zv->col(i);
    for (int k = 0; k < n; ++k) {
      const float f = zi1[k];
      zi1[k] = s * zi[k] + c * f;
      zi[k] = c * zi[k] - s * f;
    }
  };
  // An eigenvalue that does not converge is left as reached; the others
  // are still found.
  for (int l = 1; l <= n; ++l)
    if (!ql_detail::implicit_ql<float>(l, d, e, 200, split, length, vanishes, rotate)) mathgen_fail(too_many);
}

// Descending order, the last of equal largest values first; the columns of v
// (rows 0..vrows-1) move along when v is given.
void sort_descending(float* dp, int n, dense_view<float>* v) {
  for (int i = 0; i < n - 1; ++i) {
    int k = i;
    float p = dp[i];
    for (int j = i + 1; j < n; ++j)
      if (dp[j] >= p) {
        k = j;
        p = dp[j];
      }
    if (k != i) {
      std::swap(dp[i], dp[k]);
      if (v) {
        float* ci = v->col(i);
        float* ck = v->col(k);
        for (int r = 0; r < v->rows; ++r) std::swap(ci[r], ck[r]);
      }
    }
  }
}

bool fits(std::span<float> s, int n) { return s.size() >= static_cast<std::size_t>(n); }
bool fits(dense_view<const float> a, int n) { return a.rows >= n && a.cols >= n; }

void symm_impl(dense_view<const float> a, int n, std::span<float> eigenvalues, dense_view<float>* vectors,
               bool no_sort) {
  std::fill(eigenvalues.begin(), eigenvalues.end(), 0.0f);
  init_err_mathgen();
  if (!fits(a, n)) {
    mathgen_fail(" Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n ");
    return;
  }
  if (n < 1) return;
  if (!fits(eigenvalues, n) || (vectors && !fits(*vectors, n))) {
    mathgen_fail(" Diagonalize_SYMM: Error in dimension of output arguments: size < n ");
    return;
  }
  dense_matrix<float> w(dense_view<const float>(a.p, n, n, a.ld));
  std::vector<float> e(n);
  dense_view<float> wv = w;
  if (vectors) {
    tred_impl(wv, n, eigenvalues.data(), e.data(), true);
    tqli_impl(eigenvalues.data(), e.data(), n, &wv, " Too many iterations in TQLI2");
  } else {
    tred_impl(wv, n, eigenvalues.data(), e.data(), false);
    tqli_impl(eigenvalues.data(), e.data(), n, nullptr, " Too many iterations in TQLI1");
  }
  if (!no_sort) sort_descending(eigenvalues.data(), n, vectors ? &wv : nullptr);
  if (vectors)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) (*vectors)(i, j) = w(i, j);
}

// Every eigenvalue of the Hermitian a appears twice among the 2n of its real
// form M, with the eigenvectors (u; v) and (-v; u), both standing for the
// complex vector u + iv up to a factor i. Taking every other value of the
// sorted list is right for the values, but within a repeated eigenvalue of a
// two chosen columns may stand for the same complex vector. So the complex
// vectors are chosen in list order by complex Gram-Schmidt: a column is taken
// when what is left of it after removing the chosen ones is at least half the
// largest such remainder (a copy already represented leaves about nothing).
void select_complex(const dense_matrix<float>& mm, const std::vector<float>& d, int n, std::span<float> values,
                    dense_view<std::complex<float>>* vectors) {
  using cd = std::complex<double>;
  const int n2 = 2 * n;
  std::vector<cd> res(static_cast<std::size_t>(n2) * n);  // column j: remainder of candidate j
  for (int j = 0; j < n2; ++j)
    for (int i = 0; i < n; ++i) res[static_cast<std::size_t>(j) * n + i] = cd(mm(i, j), mm(n + i, j));
  std::vector<double> norm2(n2);
  std::vector<char> used(n2, 0);
  std::vector<cd> q(n);
  for (int s = 0; s < n; ++s) {
    double best = 0.0;
    for (int j = 0; j < n2; ++j) {
      if (used[j]) continue;
      double t = 0.0;
      for (int i = 0; i < n; ++i) t += std::norm(res[static_cast<std::size_t>(j) * n + i]);
      norm2[j] = t;
      if (t > best) best = t;
    }
    int pick = -1;
    for (int j = 0; j < n2 && pick < 0; ++j)
      if (!used[j] && norm2[j] >= 0.5 * best) pick = j;
    if (pick < 0)  // only NaN remainders are left
      for (int j = 0; j < n2 && pick < 0; ++j)
        if (!used[j]) pick = j;
    used[pick] = 1;
    const double len = std::sqrt(norm2[pick]);
    for (int i = 0; i < n; ++i) q[i] = len > 0.0 ? res[static_cast<std::size_t>(pick) * n + i] / len : cd(0.0);
    values[s] = d[pick];
    if (vectors)
      for (int i = 0; i < n; ++i) (*vectors)(i, s) = std::complex<float>(q[i]);
    for (int j = 0; j < n2; ++j) {
      if (used[j]) continue;
      cd* rj = &res[static_cast<std::size_t>(j) * n];
      cd dot = 0.0;
      for (int i = 0; i < n; ++i) dot += std::conj(q[i]) * rj[i];
      for (int i = 0; i < n; ++i) rj[i] -= dot * q[i];
    }
  }
}

void herm_impl(dense_view<const std::complex<float>> a, int n, std::span<float> eigenvalues,
               dense_view<std::complex<float>>* vectors, bool no_sort) {
  std::fill(eigenvalues.begin(), eigenvalues.end(), 0.0f);
  init_err_mathgen();
  if (a.rows < n || a.cols < n) {
    mathgen_fail(" Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n ");
    return;
  }
  if (n < 1) return;
  if (!fits(eigenvalues, n) || (vectors && (vectors->rows < n || vectors->cols < n))) {
    mathgen_fail(" Diagonalize_HERM: Error in dimension of output arguments: size < n ");
    return;
  }
  const int n2 = 2 * n;
  dense_matrix<float> m(n2, n2);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const std::complex<float> z = a(i, j);
      m(i, j) = z.real();
      m(n + i, n + j) = z.real();
      m(n + i, j) = z.imag();
      m(i, n + j) = -z.imag();
    }
  std::vector<float> d(n2), e(n2);
  dense_view<float> mv = m;
  // Without sorting the two copies of an eigenvalue need not be neighbours,
  // so they are told apart by their eigenvectors, computed in that case even
  // when the caller wants none.
  const bool need_vectors = vectors != nullptr || no_sort;
  if (need_vectors) {
    tred_impl(mv, n2, d.data(), e.data(), true);
    tqli_impl(d.data(), e.data(), n2, &mv, " Too many iterations in TQLI2");
  } else {
    tred_impl(mv, n2, d.data(), e.data(), false);
    tqli_impl(d.data(), e.data(), n2, nullptr, " Too many iterations in TQLI1");
  }
  if (!no_sort) sort_descending(d.data(), n2, need_vectors ? &mv : nullptr);
  if (!need_vectors) {
    for (int k = 0; k < n; ++k) eigenvalues[k] = d[2 * k];
    return;
  }
  select_complex(m, d, n, eigenvalues, vectors);
  if (no_sort) return;
  // Choices inside a repeated eigenvalue can leave the list out of order by
  // rounding only; a stable pass restores descending order.
  std::vector<int> order(n);
  for (int k = 0; k < n; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return eigenvalues[x] > eigenvalues[y]; });
  std::vector<float> vals(eigenvalues.begin(), eigenvalues.begin() + n);
  dense_matrix<std::complex<float>> vecs;
  if (vectors) vecs = dense_matrix<std::complex<float>>(dense_view<const std::complex<float>>(vectors->p, n, n, vectors->ld));
  for (int k = 0; k < n; ++k) {
    eigenvalues[k] = vals[order[k]];
    if (vectors)
      for (int i = 0; i < n; ++i) (*vectors)(i, k) = vecs(i, order[k]);
  }
}

}  // namespace

void tred1(dense_view<float> a, int n, std::span<float> d, std::span<float> e) {
  if (n < 1 || a.rows < n || a.cols < n || !fits(d, n) || !fits(e, n)) return;
  tred_impl(a, n, d.data(), e.data(), false);
}

void tred2(dense_view<float> a, int n, std::span<float> d, std::span<float> e) {
  if (n < 1 || a.rows < n || a.cols < n || !fits(d, n) || !fits(e, n)) return;
  tred_impl(a, n, d.data(), e.data(), true);
}

void tqli1(std::span<float> d, std::span<float> e, int n) {
  if (!fits(d, n) || !fits(e, n)) {
    init_err_mathgen();
    return;
  }
  tqli_impl(d.data(), e.data(), n, nullptr, " Too many iterations in TQLI1");
}

void tqli2(std::span<float> d, std::span<float> e, int n, dense_view<float> z) {
  if (!fits(d, n) || !fits(e, n) || z.cols < n) {
    init_err_mathgen();
    return;
  }
  tqli_impl(d.data(), e.data(), n, &z, " Too many iterations in TQLI2");
}

void eigsrt(std::span<float> d, dense_view<float> v, int n, int io) {
  if (n < 2 || !fits(d, n)) return;
  if (io != 1) {
    sort_descending(d.data(), n, nullptr);
  } else if (v.cols >= n) {  // a v too small to follow the values is left, with d, alone
    sort_descending(d.data(), n, &v);
  }
}

void diagonalize_symm(dense_view<const float> a, int n, std::span<float> eigenvalues, bool no_sort) {
  symm_impl(a, n, eigenvalues, nullptr, no_sort);
}
void diagonalize_symm(dense_view<const float> a, int n, std::span<float> eigenvalues, dense_view<float> eigenvectors,
                      bool no_sort) {
  symm_impl(a, n, eigenvalues, &eigenvectors, no_sort);
}

void diagonalize_herm(dense_view<const std::complex<float>> a, int n, std::span<float> eigenvalues, bool no_sort) {
  herm_impl(a, n, eigenvalues, nullptr, no_sort);
}
void diagonalize_herm(dense_view<const std::complex<float>> a, int n, std::span<float> eigenvalues,
                      dense_view<std::complex<float>> eigenvectors, bool no_sort) {
  herm_impl(a, n, eigenvalues, &eigenvectors, no_sort);
}

}  // namespace vorx

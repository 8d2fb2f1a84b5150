// vorx/text_math/linear_algebra_integer.cpp: matrix forms for lattice and
// symmetry work: triangles of a square block, fractional coordinates reduced
// into the cell, the row echelon form of an integer matrix by unimodular row
// operations, and the diagonal form D = P A Q.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "vorx/text_math/linear_algebra.hpp"

namespace vorx {

namespace {

template <class T>
dense_matrix<T> triangle(dense_view<const T> a, int n, bool lower) {
  dense_matrix<T> r(n, n);
  if (n <= 0) return r;
  const int k = (n <= a.rows && n <= a.cols) ? n : std::min(a.rows, a.cols);
  for (int j = 0; j < k; ++j) {
    const int i0 = lower ? j : 0;
    const int i1 = lower ? k : j + 1;
    for (int i = i0; i < i1; ++i) r(i, j) = a(i, j);
  }
  return r;
}

// Magnitudes compared in 64 bits: |INT32_MIN| has no 32-bit value.
inline int64_t mag(int32_t x) { return std::llabs(static_cast<int64_t>(x)); }

// The row operations of the echelon form, applied to m and, when given, to
// the recording matrix t (whole rows of both).
struct row_ops {
  dense_view<int32_t> m;
  dense_view<int32_t>* t;

  void swap_rows(int r, int s) const {
    if (r == s) return;
    for (int j = 0; j < m.cols; ++j) std::swap(m(r, j), m(s, j));
    if (t)
      for (int j = 0; j < t->cols; ++j) std::swap((*t)(r, j), (*t)(s, j));
  }
  void negate_row(int r) const {
    for (int j = 0; j < m.cols; ++j) m(r, j) = -m(r, j);
    if (t)
      for (int j = 0; j < t->cols; ++j) (*t)(r, j) = -(*t)(r, j);
  }
  // row k -= q row r
  void subtract_row(int k, int r, int32_t q) const {
    for (int j = 0; j < m.cols; ++j) m(k, j) -= q * m(r, j);
    if (t)
      for (int j = 0; j < t->cols; ++j) (*t)(k, j) -= q * (*t)(r, j);
  }
};

void echelon(dense_view<int32_t> m, dense_view<int32_t>* t) {
  const row_ops ops{m, t};
  const int nrow = m.rows;
  int r = 0;
  for (int c = 0; c < m.cols && r < nrow; ++c) {
    for (;;) {
      int i = r;
      if (m(r, c) == 0) {
        i = r + 1;
        while (i < nrow && m(i, c) == 0) ++i;
        if (i == nrow) break;  // no pivot in this column: r stays
        ops.swap_rows(r, i);
      }
      // The smallest non-zero magnitude becomes the pivot; equal ones do not move.
      for (int k = i + 1; k < nrow; ++k)
        if (m(k, c) != 0 && mag(m(k, c)) < mag(m(r, c))) ops.swap_rows(r, k);
      if (m(r, c) < 0) ops.negate_row(r);
      if (r == nrow - 1) {
        r = nrow;
        break;
      }
      // One Euclid step down the column: what stays below is a remainder.
      bool below_zero = true;
      for (int k = r + 1; k < nrow; ++k) {
        const int32_t q = m(k, c) / m(r, c);
        if (q != 0) ops.subtract_row(k, r, q);
        if (m(k, c) != 0) below_zero = false;
      }
      if (below_zero) {
        ++r;
        break;
      }
    }
  }
}

dense_matrix<int32_t> transposed(const dense_matrix<int32_t>& a) {
  dense_matrix<int32_t> t(a.cols(), a.rows());
  for (int j = 0; j < a.cols(); ++j)
    for (int i = 0; i < a.rows(); ++i) t(j, i) = a(i, j);
  return t;
}

bool off_diagonal_zero(const dense_matrix<int32_t>& a) {
  for (int j = 0; j < a.cols(); ++j)
    for (int i = 0; i < a.rows(); ++i)
      if (i != j && a(i, j) != 0) return false;
  return true;
}

}  // namespace

dense_matrix<int32_t> lower_triangular_i(dense_view<const int32_t> a, int n) { return triangle(a, n, true); }
dense_matrix<float> lower_triangular_r(dense_view<const float> a, int n) { return triangle(a, n, true); }
dense_matrix<int32_t> upper_triangular_i(dense_view<const int32_t> a, int n) { return triangle(a, n, false); }
dense_matrix<float> upper_triangular_r(dense_view<const float> a, int n) { return triangle(a, n, false); }

float modulo_lat(float u) {
  // The shift by 10 makes the truncation a floor for every u >= -10.
  const float x = u + 10.0f;
  return x - std::trunc(x);
}

std::vector<float> modulo_lat(std::span<const float> u) {
  std::vector<float> r(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) r[i] = modulo_lat(u[i]);
  return r;
}

vec3f modulo_lat(const vec3f& u) { return {{modulo_lat(u[0]), modulo_lat(u[1]), modulo_lat(u[2])}}; }

void rowechelonformm(dense_view<int32_t> m) { echelon(m, nullptr); }

void rowechelonformt(dense_view<int32_t> m, dense_view<int32_t> t) {
  if (t.rows != m.rows || t.cols != m.rows) return;  // t must be square of the order of m's rows
  echelon(m, &t);
}

void smithnormalform(dense_view<const int32_t> a, dense_matrix<int32_t>& d, dense_matrix<int32_t>& p,
                     dense_matrix<int32_t>& q) {
  p = dense_matrix<int32_t>::identity(a.rows);
  q = dense_matrix<int32_t>::identity(a.cols);
  d = dense_matrix<int32_t>(a);
  dense_matrix<int32_t> dt;
  // Rows and columns are brought to echelon form in turn (columns as rows of
  // the transpose) until nothing is left off the diagonal.
  for (int pass = 0;; ++pass) {
    if (pass % 2 == 0) {
      rowechelonformt(d, p);
      dt = transposed(d);
    } else {
      rowechelonformt(dt, q);
      d = transposed(dt);
    }
    if (off_diagonal_zero(d)) break;
  }
  q = transposed(q);
}

}  // namespace vorx

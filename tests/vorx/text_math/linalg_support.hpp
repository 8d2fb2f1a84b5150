// tests/vorx/text_math/linalg_support.hpp: small helpers of the linear
// algebra tests: reproducible random matrices, products in long double, and
// norms of differences.
#ifndef TESTS_VORX_TEXT_MATH_LINALG_SUPPORT_HPP
#define TESTS_VORX_TEXT_MATH_LINALG_SUPPORT_HPP

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

#include "vorx/text_math/linear_algebra.hpp"

namespace linalg_test {

using vorx::dense_matrix;
using vorx::dense_view;

// Entries uniform in [-1, 1), the same sequence on every run.
template <class T>
dense_matrix<T> random_matrix(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  dense_matrix<T> a(m, n);
  // Values are drawn down the columns; swapping the loops would give the tests other matrices for
  // the same seed.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) a(i, j) = static_cast<T>(u(gen));
  return a;
}

// Copies the lower triangle onto the upper, so a(0, 1) takes the value of a(1, 0) and the symmetry
// is exact.
template <class T>
dense_matrix<T> random_symmetric(int n, unsigned seed) {
  dense_matrix<T> a = random_matrix<T>(n, n, seed);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) a(i, j) = a(j, i);
  return a;
}

// Draws the lower triangle and mirrors it with the imaginary part negated. Diagonal entries must
// be real, so they take no second draw; there the second store leaves -0.0, which compares equal
// to 0.
inline dense_matrix<std::complex<float>> random_hermitian(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  dense_matrix<std::complex<float>> a(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) {
      const float re = static_cast<float>(u(gen));
      const float im = i == j ? 0.0f : static_cast<float>(u(gen));
      a(i, j) = {re, im};
      a(j, i) = {re, -im};
    }
  return a;
}

// Largest |x(i,j) - y(i,j)|.
template <class T, class U>
long double max_diff(dense_view<const T> x, dense_view<const U> y) {
  long double d = 0;
  for (int j = 0; j < x.cols; ++j)
    for (int i = 0; i < x.rows; ++i) {
      const long double e = std::abs(static_cast<long double>(x(i, j)) - static_cast<long double>(y(i, j)));
      // A plain e > d is false for NaN and would hide it. Once d is NaN it stays NaN, and the
      // caller's EXPECT_LT fails.
      if (e > d || std::isnan(e)) d = e;
    }
  return d;
}

// x^T y (transpose when tx), accumulated in long double.
template <class T>
dense_matrix<long double> product(dense_view<const T> x, dense_view<const T> y, bool tx = false) {
  const int m = tx ? x.cols : x.rows;
  const int k = tx ? x.rows : x.cols;
  dense_matrix<long double> r(m, y.cols);
  for (int j = 0; j < y.cols; ++j)
    for (int i = 0; i < m; ++i) {
      long double s = 0;
      // Casting the first factor makes each multiplication run in long double. With tx and x = y
      // this gives the Gram matrix, which is the identity when the columns are orthonormal.
      for (int l = 0; l < k; ++l) s += static_cast<long double>(tx ? x(l, i) : x(i, l)) * y(l, j);
      r(i, j) = s;
    }
  return r;
}

// Largest deviation of an entry from the identity, so a single bad element is enough to exceed a
// bound.
inline long double distance_from_identity(const dense_matrix<long double>& a) {
  long double d = 0;
  for (int j = 0; j < a.cols(); ++j)
    for (int i = 0; i < a.rows(); ++i) d = std::max(d, std::abs(a(i, j) - (i == j ? 1.0L : 0.0L)));
  return d;
}

}  // namespace linalg_test

#endif

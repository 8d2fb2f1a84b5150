// tests/vorx/eigen/eigen_support.hpp: helpers of the eigen-solver tests:
// reproducible random matrices stored by columns, residuals of A v = lambda v
// and of orthonormality, measured in long double.
#ifndef TESTS_VORX_EIGEN_EIGEN_SUPPORT_HPP
#define TESTS_VORX_EIGEN_EIGEN_SUPPORT_HPP

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace eigen_test {

using mat = std::vector<double>;  // n-by-n (or m-by-n), by columns

inline double& at(mat& a, int ld, int i, int j) { return a[static_cast<std::size_t>(j) * ld + i]; }
inline double at(const mat& a, int ld, int i, int j) { return a[static_cast<std::size_t>(j) * ld + i]; }

inline mat random_matrix(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  mat a(static_cast<std::size_t>(m) * n);
  for (double& x : a) x = u(gen);
  return a;
}

inline mat random_symmetric(int n, unsigned seed) {
  mat a = random_matrix(n, n, seed);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) at(a, n, i, j) = at(a, n, j, i);
  return a;
}

inline mat identity(int n) {
  mat z(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) at(z, n, i, i) = 1.0;
  return z;
}

// C = A B for A m-by-k, B k-by-n.
inline mat multiply(const mat& a, const mat& b, int m, int k, int n) {
  mat c(static_cast<std::size_t>(m) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      long double s = 0;
      for (int l = 0; l < k; ++l) s += static_cast<long double>(at(a, m, i, l)) * at(b, k, l, j);
      at(c, m, i, j) = static_cast<double>(s);
    }
  return c;
}

// max over columns j < cols of |A z_j - w_j z_j|, divided by max |a|.
inline double eigen_residual(const mat& a, int n, const std::vector<double>& w, const mat& z,
                             int cols) {
  double amax = 0;
  for (double x : a) amax = std::max(amax, std::fabs(x));
  if (amax == 0) amax = 1;
  double worst = 0;
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < n; ++i) {
      long double s = 0;
      for (int k = 0; k < n; ++k) s += static_cast<long double>(at(a, n, i, k)) * at(z, n, k, j);
      s -= static_cast<long double>(w[j]) * at(z, n, i, j);
      worst = std::max(worst, static_cast<double>(std::fabs(s)));
    }
  return worst / amax;
}

// max |Z^T Z - I| over the first cols columns of z (n rows).
inline double orthonormality_error(const mat& z, int n, int cols) {
  double worst = 0;
  for (int i = 0; i < cols; ++i)
    for (int j = 0; j < cols; ++j) {
      long double s = 0;
      for (int k = 0; k < n; ++k) s += static_cast<long double>(at(z, n, k, i)) * at(z, n, k, j);
      worst = std::max(worst, static_cast<double>(std::fabs(s - (i == j ? 1.0L : 0.0L))));
    }
  return worst;
}

// Eigenvalues 2 - 2 cos(k pi / (n + 1)), k = 1..n, of the tridiagonal
// matrix with 2 on the diagonal and -1 beside it, ascending.
inline std::vector<double> laplacian_spectrum(int n) {
  std::vector<double> w(n);
  const double pi = std::acos(-1.0);
  for (int k = 1; k <= n; ++k) w[k - 1] = 2.0 - 2.0 * std::cos(k * pi / (n + 1));
  return w;
}

// Packed lower triangle, row by row.
inline std::vector<double> pack_lower(const mat& a, int n) {
  std::vector<double> p;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) p.push_back(at(a, n, i, j));
  return p;
}

}  // namespace eigen_test

#endif

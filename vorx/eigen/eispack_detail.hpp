// vorx/eigen/eispack_detail.hpp: 1-based views over the caller's
// column-major arrays, shared by the eigen-solver's sources only. The
// routines are written in the index ranges of their algorithms (1..n), so
// the shift to C++ storage happens here and nowhere else.
#ifndef VORX_EIGEN_EISPACK_DETAIL_HPP
#define VORX_EIGEN_EISPACK_DETAIL_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorx::eispack_detail {

template <class T>
struct vec1 {
  T* p;
  explicit vec1(std::span<T> s) : p(s.data()) {}
  explicit vec1(T* q) : p(q) {}
  T& operator()(int i) const { return p[i - 1]; }
};

template <class T>
struct mat1 {
  T* p;
  std::ptrdiff_t ld;
  mat1(std::span<T> s, int lead) : p(s.data()), ld(lead) {}
  mat1(T* q, int lead) : p(q), ld(lead) {}
  T& operator()(int i, int j) const { return p[(j - 1) * ld + (i - 1)]; }
};

using rvec = vec1<double>;
using cvec = vec1<const double>;
using ivec = vec1<std::int32_t>;
using rmat = mat1<double>;
using cmat = mat1<const double>;

// Fortran SIGN(a, b): |a| with the sign of b, a zero b counting as positive.
inline double dsign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

inline constexpr double machep = 2.220446049250313e-16;  // 2^-52

// Sets z (n-by-n, leading dimension n) to the identity.
inline void set_identity(int n, rmat z) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) z(i, j) = 0.0;
    z(j, j) = 1.0;
  }
}

}  // namespace vorx::eispack_detail

#endif

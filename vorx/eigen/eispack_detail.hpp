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

// Inverse iteration on one diagonal block p..q of a symmetric tridiagonal
// matrix, shared by tinvit and tsturm: the factor of T - x1 I with row
// interchanges, and up to five back substitutions from a starting vector.
struct tridiagonal_inverse_iteration {
  std::vector<double> u1_, u2_, u3_, mult_, vec_;
  explicit tridiagonal_inverse_iteration(int n)
      : u1_(static_cast<std::size_t>(n) + 3), u2_(u1_.size()), u3_(u1_.size()),
        mult_(u1_.size()), vec_(u1_.size(), 0.0) {}
  double& vec(int i) { return vec_[static_cast<std::size_t>(i) - 1]; }

  // Factors T - x1 I on rows p..q and sets the starting vector to uk.
  void factor(cvec d, cvec e, int p, int q, double x1, double uk, double eps3);
  // Iterates until the 1-norm of the vector reaches 1, orthogonalising each
  // iterate against the columns `against` of z in that order. Returns false
  // after five back substitutions without success. On success scale is the
  // reciprocal of the vector's Euclidean length. s is the restart row.
  bool iterate(cvec e, int p, int q, rmat z, std::span<const int> against, double eps4, int& s,
               double& scale);
};

// A root of the complex QR or LR iteration found at row en: the shifts
// (tr, ti) added back. With vectors the triangle keeps it for the back
// substitution; without, only the eigenvalue is stored.
template <bool Vectors>
inline void store_complex_root(int en, rmat hr, rmat hi, double tr, double ti, rvec wr, rvec wi) {
  if constexpr (Vectors) {
    hr(en, en) += tr;
    hi(en, en) += ti;
    wr(en) = hr(en, en);
    wi(en) = hi(en, en);
  } else {
    wr(en) = hr(en, en) + tr;
    wi(en) = hi(en, en) + ti;
  }
}

// Eigenvectors of the triangular matrix that the complex QR and LR
// iterations leave (in hr, hi, eigenvalues in wr, wi), carried through the
// accumulated transformation z. Shared by comqr2 and comlr2.
void complex_triangle_vectors(int n, int low, int high, rmat hr, rmat hi, rvec wr, rvec wi,
                              rmat zr, rmat zi, double norm);

}  // namespace vorx::eispack_detail

#endif

// vorx/text_math/vecmat.hpp: the one 3-vector and 3x3 matrix family of the
// library and the application. Matrices are stored by columns and act on
// column vectors (R * v); Miller indices multiply as rows (h * R).
#ifndef VORX_TEXT_MATH_VECMAT_HPP
#define VORX_TEXT_MATH_VECMAT_HPP

#include <cstddef>
#include <cstdint>

namespace vorx {

// Indices are 0-based here; routines that speak of component 1..3 convert
// once, where they meet a caller's 1-based number.
template <class T>
struct vec3 {
  // Starts as zeros, so a vector declared without values is the null vector; the product operators
  // fill such a vector.
  T x[3]{};

  // The index is not checked: it has to be 0, 1 or 2.
  constexpr T& operator[](int i) { return x[i]; }
  constexpr const T& operator[](int i) const { return x[i]; }
  constexpr T* data() { return x; }
  constexpr const T* data() const { return x; }
  static constexpr std::size_t size() { return 3; }
  constexpr T* begin() { return x; }
  constexpr T* end() { return x + 3; }
  constexpr const T* begin() const { return x; }
  constexpr const T* end() const { return x + 3; }

  template <class U>
  constexpr vec3<U> as() const {
    // A cast from real to integer cuts toward zero: 0.9999 gives 0 and -1.7 gives -1. Round first
    // where the numbers stand for integers.
    return {{static_cast<U>(x[0]), static_cast<U>(x[1]), static_cast<U>(x[2])}};
  }

  // Exact comparison, component by component, without a tolerance; reals that come out of a
  // calculation seldom pass it.
  friend constexpr bool operator==(const vec3&, const vec3&) = default;
};

template <class T>
struct mat3 {
  // Element (1, 2) is a[7]. Code that takes data() as stored by rows would see the transposed
  // matrix.
  T a[9]{};  // column-major: element (i, j) at a[i + 3 j]

  constexpr T& operator()(int i, int j) { return a[i + 3 * j]; }
  constexpr const T& operator()(int i, int j) const { return a[i + 3 * j]; }
  constexpr T* data() { return a; }
  constexpr const T* data() const { return a; }

  static constexpr mat3 identity() {
    mat3 m;
    // The elements off the diagonal are zero from the initializer of a.
    m(0, 0) = m(1, 1) = m(2, 2) = T(1);
    return m;
  }
  // Rows given as they read on paper.
  static constexpr mat3 from_rows(const vec3<T>& r0, const vec3<T>& r1, const vec3<T>& r2) {
    // Each r becomes a row, although its elements end up three places apart in a.
    mat3 m;
    for (int j = 0; j < 3; ++j) {
      m(0, j) = r0[j];
      m(1, j) = r1[j];
      m(2, j) = r2[j];
    }
    return m;
  }
  static constexpr mat3 from_columns(const vec3<T>& c0, const vec3<T>& c1, const vec3<T>& c2) {
    mat3 m;
    for (int i = 0; i < 3; ++i) {
      m(i, 0) = c0[i];
      m(i, 1) = c1[i];
      m(i, 2) = c2[i];
    }
    return m;
  }
  constexpr vec3<T> column(int j) const { return {{a[3 * j], a[3 * j + 1], a[3 * j + 2]}}; }
  // A copy gathered with a stride of three: row 1 is a[1], a[4], a[7]. Writing to the result does
  // not change the matrix.
  constexpr vec3<T> row(int i) const { return {{a[i], a[i + 3], a[i + 6]}}; }

  template <class U>
  constexpr mat3<U> as() const {
    mat3<U> m;
    // Both matrices share one storage order, so the nine elements are converted straight through;
    // reals are cut toward zero here as well.
    for (int k = 0; k < 9; ++k) m.a[k] = static_cast<U>(a[k]);
    return m;
  }

  friend constexpr bool operator==(const mat3&, const mat3&) = default;
};

using vec3f = vec3<float>;
using vec3d = vec3<double>;
using vec3i = vec3<int32_t>;
using mat3f = mat3<float>;
using mat3d = mat3<double>;
using mat3i = mat3<int32_t>;

// Both operands must have the same element type; a vec3f and a vec3d are brought together through
// as() first.
template <class T>
constexpr vec3<T> operator+(const vec3<T>& u, const vec3<T>& v) {
  return {{u[0] + v[0], u[1] + v[1], u[2] + v[2]}};
}
template <class T>
constexpr vec3<T> operator-(const vec3<T>& u, const vec3<T>& v) {
  return {{u[0] - v[0], u[1] - v[1], u[2] - v[2]}};
}
template <class T>
constexpr vec3<T> operator-(const vec3<T>& u) {
  return {{-u[0], -u[1], -u[2]}};
}
// The scalar takes part in the deduction of T, so 2 * v with a vec3f does not compile and 2.0f * v
// does.
template <class T>
constexpr vec3<T> operator*(T s, const vec3<T>& u) {
  return {{s * u[0], s * u[1], s * u[2]}};
}
template <class T>
constexpr vec3<T> operator*(const vec3<T>& u, T s) {
  return {{u[0] * s, u[1] * s, u[2] * s}};
}
// For integer vectors this is integer division: the fractions are lost and s must not be zero.
template <class T>
constexpr vec3<T> operator/(const vec3<T>& u, T s) {
  return {{u[0] / s, u[1] / s, u[2] / s}};
}
template <class T>
constexpr vec3<T>& operator+=(vec3<T>& u, const vec3<T>& v) {
  // Works in place, one component after the other, so u and v may be the same vector.
  for (int i = 0; i < 3; ++i) u[i] += v[i];
  return u;
}
template <class T>
constexpr vec3<T>& operator-=(vec3<T>& u, const vec3<T>& v) {
  for (int i = 0; i < 3; ++i) u[i] -= v[i];
  return u;
}

// Sums run in index order, as the formulas read, so results are reproducible.
template <class T>
constexpr T dot(const vec3<T>& u, const vec3<T>& v) {
  // The sum is formed in T. With vec3i, two vectors of three components 30000 would need 2.7e9,
  // beyond the int32_t limit of 2147483647.
  return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// Column vector: R * v.
template <class T>
constexpr vec3<T> operator*(const mat3<T>& m, const vec3<T>& v) {
  vec3<T> w;
  for (int i = 0; i < 3; ++i) w[i] = m(i, 0) * v[0] + m(i, 1) * v[1] + m(i, 2) * v[2];
  return w;
}
// Row vector (Miller indices): h * R.
template <class T>
constexpr vec3<T> operator*(const vec3<T>& h, const mat3<T>& m) {
  vec3<T> w;
  // Component j is h times column j of m, the same as transpose(m) * h.
  for (int j = 0; j < 3; ++j) w[j] = h[0] * m(0, j) + h[1] * m(1, j) + h[2] * m(2, j);
  return w;
}
template <class T>
constexpr mat3<T> operator*(const mat3<T>& p, const mat3<T>& q) {
  // Built in a new matrix, so p and q may be the same object. Applied to a column vector, the
  // product p * q acts with q first and then with p.
  mat3<T> r;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) r(i, j) = p(i, 0) * q(0, j) + p(i, 1) * q(1, j) + p(i, 2) * q(2, j);
  return r;
}
template <class T>
constexpr mat3<T> operator+(const mat3<T>& p, const mat3<T>& q) {
  mat3<T> r;
  // Addition does not depend on the position of an element, so one run over the storage is enough.
  for (int k = 0; k < 9; ++k) r.a[k] = p.a[k] + q.a[k];
  return r;
}
template <class T>
constexpr mat3<T> operator-(const mat3<T>& p, const mat3<T>& q) {
  mat3<T> r;
  for (int k = 0; k < 9; ++k) r.a[k] = p.a[k] - q.a[k];
  return r;
}
template <class T>
constexpr mat3<T> operator-(const mat3<T>& p) {
  mat3<T> r;
  for (int k = 0; k < 9; ++k) r.a[k] = -p.a[k];
  return r;
}
template <class T>
constexpr mat3<T> operator*(T s, const mat3<T>& p) {
  mat3<T> r;
  for (int k = 0; k < 9; ++k) r.a[k] = s * p.a[k];
  return r;
}
template <class T>
constexpr mat3<T> transpose(const mat3<T>& p) {
  // The result is a separate matrix; p is unchanged, and m = transpose(m) works.
  mat3<T> r;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) r(i, j) = p(j, i);
  return r;
}

}  // namespace vorx

#endif

// vorx/text_math/dense_matrix.hpp: matrices of any size, column-major: a
// non-owning view (pointer, rows, columns, leading dimension) and an owning
// matrix that converts to one. The general-size linear algebra and the
// kernels it shares with the eigen-solver read and write through them.
#ifndef VORX_TEXT_MATH_DENSE_MATRIX_HPP
#define VORX_TEXT_MATH_DENSE_MATRIX_HPP

#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

namespace vorx {

// ---------------------------------------------------------------------------
// Dense column-major matrices
// ---------------------------------------------------------------------------

// A non-owning rectangular view: element (i, j), 0-based, at p[i + ld * j].
// A view of a leading block of a larger matrix keeps that matrix's ld.
template <class T>
struct dense_view {
  T* p = nullptr;
  int rows = 0;
  int cols = 0;
  int ld = 0;

  constexpr dense_view() = default;
  constexpr dense_view(T* data, int m, int n, int lead) : p(data), rows(m), cols(n), ld(lead) {}
  constexpr dense_view(T* data, int m, int n) : p(data), rows(m), cols(n), ld(m) {}
  // The (span, rows) form of math_general.hpp: as many columns as fit.
  constexpr dense_view(std::span<T> a, int m)
      : p(a.data()), rows(m), cols(m > 0 ? static_cast<int>(a.size() / static_cast<std::size_t>(m)) : 0), ld(m) {}
  // A view of mutable elements reads as a view of constant ones.
  template <class U>
    requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
  constexpr dense_view(const dense_view<U>& o) : p(o.p), rows(o.rows), cols(o.cols), ld(o.ld) {}

  constexpr T& operator()(int i, int j) const { return p[i + static_cast<std::ptrdiff_t>(ld) * j]; }
  constexpr T* col(int j) const { return p + static_cast<std::ptrdiff_t>(ld) * j; }
  // The m x n block whose first element is (i0, j0).
  constexpr dense_view block(int i0, int j0, int m, int n) const { return {&(*this)(i0, j0), m, n, ld}; }
  constexpr bool empty() const { return rows <= 0 || cols <= 0; }
};

// An owning matrix, contiguous by columns (ld = rows).
template <class T>
class dense_matrix {
 public:
  dense_matrix() = default;
  dense_matrix(int m, int n, T fill = T{})
      : a_(static_cast<std::size_t>(m > 0 ? m : 0) * static_cast<std::size_t>(n > 0 ? n : 0), fill),
        rows_(m > 0 ? m : 0),
        cols_(n > 0 ? n : 0) {}
  explicit dense_matrix(dense_view<const T> v) : dense_matrix(v.rows, v.cols) {
    for (int j = 0; j < cols_; ++j)
      for (int i = 0; i < rows_; ++i) (*this)(i, j) = v(i, j);
  }
  static dense_matrix identity(int n) {
    dense_matrix m(n, n);
    for (int i = 0; i < m.rows_; ++i) m(i, i) = T(1);
    return m;
  }
  // Rows as they read on paper: {{1, 2}, {3, 4}} has first row (1, 2).
  static dense_matrix from_rows(std::initializer_list<std::initializer_list<T>> rows) {
    int m = static_cast<int>(rows.size());
    int n = m > 0 ? static_cast<int>(rows.begin()->size()) : 0;
    dense_matrix r(m, n);
    int i = 0;
    for (const auto& row : rows) {
      int j = 0;
      for (const T& x : row) {
        if (j < n) r(i, j) = x;
        ++j;
      }
      ++i;
    }
    return r;
  }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  T& operator()(int i, int j) { return a_[static_cast<std::size_t>(i) + static_cast<std::size_t>(rows_) * j]; }
  const T& operator()(int i, int j) const { return a_[static_cast<std::size_t>(i) + static_cast<std::size_t>(rows_) * j]; }
  T* data() { return a_.data(); }
  const T* data() const { return a_.data(); }
  std::span<T> span() { return a_; }
  std::span<const T> span() const { return a_; }
  dense_view<T> view() { return {a_.data(), rows_, cols_, rows_}; }
  dense_view<const T> view() const { return {a_.data(), rows_, cols_, rows_}; }
  operator dense_view<T>() { return view(); }
  operator dense_view<const T>() const { return view(); }

  friend bool operator==(const dense_matrix&, const dense_matrix&) = default;

 private:
  std::vector<T> a_;
  int rows_ = 0;
  int cols_ = 0;
};

}  // namespace vorx

#endif

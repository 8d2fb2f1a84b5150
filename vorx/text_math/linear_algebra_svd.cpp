// vorx/text_math/linear_algebra_svd.cpp: singular value decomposition (the
// Golub-Reinsch kernel of svd_kernel.hpp with the module's checks and
// messages), the numerical rank taken from it, and the linear-dependence
// tests built on the rank.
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
#include "vorx/text_math/svd_kernel.hpp"

namespace vorx {

namespace {

// Decomposes matrices into singular values and builds on that a numerical rank and a verdict on
// whether one more vector depends linearly on a given set. The dependence tests pack the set and
// the extra vector into one padded square matrix, the rank step decomposes a copy of it and counts
// singular values above a tolerance, and the decomposition step checks shapes before calling the
// kernel. Failures are raised through the shared err_mathgen pair, so callers read that flag to
// tell an error from a result.
[[gnu::cold]] void mathgen_fail(std::string_view why) { raise_error(err_mathgen, err_mathgen_mess, why); }

// The primary template is declared but not defined, so svdcmp_impl compiles for float and double
// alone.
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

// Needs w of length n and v of n by n, where n is the column count of a. A wrong shape raises the
// dims text before the kernel runs.
template <class T>
void svdcmp_impl(dense_view<T> a, std::span<T> w, dense_view<T> v) {
  init_err_mathgen();
  const int n = a.cols;
  if (w.size() != static_cast<std::size_t>(n) || v.rows != n || v.cols != n) {
    mathgen_fail(svd_texts<T>::dims);
    return;
  }
  if (svd_detail::golub_reinsch(a, w, v, svd_detail::svd_options<T>{}) != 0) mathgen_fail(svd_texts<T>::conv);
}

// Decomposes a copy, because the kernel takes a writable view and the caller's matrix is const.
// Singular values 3, 0.5 and 1e-9 with tol 1e-6 give r = 2.
template <class T>
void rank_impl(dense_view<const T> a, T tol, int32_t& r) {
  dense_matrix<T> u(a);
  const int n = u.cols();
  std::vector<T> w(n);
  dense_matrix<T> v(n, n);
  svdcmp_impl<T>(u, w, v);
  // Set before the error test, so a failed decomposition yields rank 0 rather than a count over
  // unfinished values.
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

// An absolute limit, not scaled by the length of the vectors: a set whose singular values all lie
// at or below it has rank 0.
constexpr double dependence_tol = 1.0e-6;

// Real and integer members: every value passes through a 4-byte real before
// it is widened, as the integer member's conversion does.
template <class E>
void linear_dependent_real(std::span<const E> a, int na, dense_view<const E> b, int nb, int mb, bool& info,
                           const dependence_texts& texts) {
  init_err_mathgen();
  // Dependent is the starting verdict; only a full rank withdraws it, so errors and early returns
  // leave info true.
  info = true;
  if (nb > b.rows || mb > b.cols || na < 0 || static_cast<std::size_t>(na) > a.size() || nb < 0 || mb < 0) {
    mathgen_fail(texts.dims);
    return;
  }
  // Integers above 2^24 can be rounded here: 16777217 becomes 16777216.
  auto wide = [](E x) { return static_cast<double>(static_cast<float>(x)); };
  // The extra one leaves room for a in either layout. With nb = 2 and mb = 3 the order is 4: the
  // set fills rows 0 and 1, a fills row 2, and the rest is padding the loops never write, which
  // must be zero to leave the rank alone.
  const int order = std::max(nb, mb) + 1;
  // The vectors are the rows of b. When nb equals mb this branch wins over the column layout, and
  // the next test settles the case as dependent.
  if (na == mb) {
    if (nb + 1 > mb) return;  // nb + 1 vectors in a space of dimension mb
    dense_matrix<double> work(order, order);
    for (int j = 0; j < mb; ++j) {
      for (int i = 0; i < nb; ++i) work(i, j) = wide(b(i, j));
      work(nb, j) = wide(a[j]);
    }
    int32_t r;
    rank_impl<double>(work, dependence_tol, r);
    // Here nb + 1 <= mb, so the minimum is nb + 1, at least 1, and the rank 0 of a failed
    // decomposition cannot match it.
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

float pythag(float a, float b) { return svd_detail::pythag(a, b); }
double pythag(double a, double b) { return svd_detail::pythag(a, b); }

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
    // Same as nb + 1 > mb in whole numbers: with mb = 3, nb = 2 passes as 5 < 6, while nb = 3
    // gives 7 and returns as dependent.
    if (!(2 * nb + 1 < 2 * mb)) return;
    dense_matrix<double> work(order, order);
    for (int j = 0; j < mb; ++j) {
      for (int i = 0; i < nb; ++i) {
        // Row i takes (x, y) and row nb + i takes (-y, x), so that a multiple by i also counts as
        // dependence.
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
    // For b = (1, 0) and a = (i, 0) the four rows have rank 2 instead of 4, so info stays true.
    if (r == std::min(2 * mb, 2 * nb + 2)) info = false;
  } else if (na == nb) {
    if (!(2 * mb + 1 < 2 * nb)) return;
    dense_matrix<double> work(order, order);
    for (int i = 0; i < nb; ++i) {
      for (int j = 0; j < mb; ++j) {
        // The same pairs stand upright here: column j holds x above y, column mb + j holds -y
        // above x.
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

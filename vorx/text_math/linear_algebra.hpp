// vorx/text_math/linear_algebra.hpp: the general-size linear algebra of the
// general mathematics (math_general.hpp): LU decomposition, inversion and
// back-substitution, integer matrix forms (triangles, reduction into the
// cell, row echelon and diagonal forms), determinants, singular value
// decomposition and rank, linear dependence, and the symmetric and Hermitian
// eigenproblems.
//
// Matrices of any size are column-major. A routine reads or writes one
// through dense_view (pointer, rows, columns, leading dimension), which also
// wraps the (span, rows) form that math_general.hpp uses; dense_matrix owns
// its storage and converts to a view. Indices of the views are 0-based; the
// numbers a routine hands back (interchange records, ranks) keep their
// 1-based meaning. 3x3 work uses vecmat.hpp.
//
// Failures: the LU routines, the inversions and the determinants report
// singularity through a logical argument or a zero result and leave the
// module's error pair alone; svdcmp, rank, linear_dependent* and the
// eigen-solvers report through err_mathgen / err_mathgen_mess (math_general.hpp).
#ifndef VORX_TEXT_MATH_LINEAR_ALGEBRA_HPP
#define VORX_TEXT_MATH_LINEAR_ALGEBRA_HPP

#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

#include "vorx/text_math/dense_matrix.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// LU decomposition, inversion and back-substitution
// ---------------------------------------------------------------------------

// P a = L U with implicit row scaling and partial pivoting, in place. The
// order n is the number of rows of a (a needs at least n columns, else the
// call reports singular and changes nothing). d is the parity of the row
// exchanges. indx, when not empty, records for each step j the 1-based row
// exchanged with row j: a sequence of exchanges, not a permutation. Tolerance
// t = 1.0e-7 (float) or 1.0e-35 (double): a row whose largest magnitude is not
// above t returns at once with a unchanged and singular set; a pivot not above
// t becomes +t, singular is set, and the factorisation completes.
void lu_decomp(dense_view<float> a, float& d, bool& singular, std::span<int32_t> indx = {});
void lu_decomp(dense_view<double> a, double& d, bool& singular, std::span<int32_t> indx = {});
inline void lu_decomp_sp(dense_view<float> a, float& d, bool& singular, std::span<int32_t> indx = {}) {
  lu_decomp(a, d, singular, indx);
}
inline void lu_decomp_dp(dense_view<double> a, double& d, bool& singular, std::span<int32_t> indx = {}) {
  lu_decomp(a, d, singular, indx);
}

// Solves A x = b with the factors and interchange record of lu_decomp; b is
// replaced by x. Leading zeros of the exchanged right-hand side are skipped.
void lu_backsub(dense_view<const float> a, std::span<const int32_t> indx, std::span<float> b);
void lu_backsub(dense_view<const double> a, std::span<const int32_t> indx, std::span<double> b);
inline void lu_backsub_sp(dense_view<const float> a, std::span<const int32_t> indx, std::span<float> b) {
  lu_backsub(a, indx, b);
}
inline void lu_backsub_dp(dense_view<const double> a, std::span<const int32_t> indx, std::span<double> b) {
  lu_backsub(a, indx, b);
}

// b = inverse of the n x n matrix a (n = rows of a), through LU. a may be the
// same storage as b. On singular (small row, small pivot, or a determinant
// exp(sum ln|pivot|) not above 1.0e-36) b holds the factorised copy instead.
// perm, when not empty, receives the interchange record on every return. A b
// smaller than n x n, or an a with fewer than n columns, gives singular and
// leaves b alone.
void invert_matrix(dense_view<const float> a, dense_view<float> b, bool& singular, std::span<int32_t> perm = {});
void invert_matrix(dense_view<const double> a, dense_view<double> b, bool& singular, std::span<int32_t> perm = {});
inline void invert_matrix_sp(dense_view<const float> a, dense_view<float> b, bool& singular,
                             std::span<int32_t> perm = {}) {
  invert_matrix(a, b, singular, perm);
}
inline void invert_matrix_dp(dense_view<const double> a, dense_view<double> b, bool& singular,
                             std::span<int32_t> perm = {}) {
  invert_matrix(a, b, singular, perm);
}

// In-place Gauss-Jordan inversion of the leading n x n block of a, full
// pivoting, 4-byte arithmetic. singular is set when a step finds no non-zero
// finite pivot; the block is then given back as it was on entry.
void matinv(dense_view<float> a, int n, bool& singular);

// ---------------------------------------------------------------------------
// Integer matrix forms
// ---------------------------------------------------------------------------

// n x n copies of the lower (upper) triangle with the diagonal, zeros
// elsewhere. When n exceeds a dimension of a, the leading triangle of the
// smaller dimension is copied.
dense_matrix<int32_t> lower_triangular_i(dense_view<const int32_t> a, int n);
dense_matrix<float> lower_triangular_r(dense_view<const float> a, int n);
dense_matrix<int32_t> upper_triangular_i(dense_view<const int32_t> a, int n);
dense_matrix<float> upper_triangular_r(dense_view<const float> a, int n);

// Each component brought into [0, 1) as (u + 10) - int(u + 10) in 4-byte
// arithmetic: exact for components from -10 upwards, (-1, 0] below.
float modulo_lat(float u);
std::vector<float> modulo_lat(std::span<const float> u);
vec3f modulo_lat(const vec3f& u);

// Row echelon form of the integer matrix m by unimodular row operations, in
// place. rowechelonformt applies the same operations to t (order rows of m);
// with t the identity on entry, t * m(in) = m(out). A t of another shape
// leaves both unchanged.
void rowechelonformm(dense_view<int32_t> m);
void rowechelonformt(dense_view<int32_t> m, dense_view<int32_t> t);

// Diagonal form d = p a q with p (m x m) and q (n x n) unimodular. The
// outputs are sized here from a.
void smithnormalform(dense_view<const int32_t> a, dense_matrix<int32_t>& d, dense_matrix<int32_t>& p,
                     dense_matrix<int32_t>& q);

// ---------------------------------------------------------------------------
// Determinants of the leading n x n block, through LU on a private copy.
// A singular decomposition gives exactly 0; n <= 0 gives 1; an n beyond the
// extents of a gives 0.
// ---------------------------------------------------------------------------

void determinant(dense_view<const float> a, int n, float& det);
void determinant(dense_view<const double> a, int n, double& det);
// Squared modulus of the complex determinant, from the real form of order 2n.
void determinant(dense_view<const std::complex<float>> a, int n, float& det);
inline void determinant_sp(dense_view<const float> a, int n, float& det) { determinant(a, n, det); }
inline void determinant_dp(dense_view<const double> a, int n, double& det) { determinant(a, n, det); }
inline void determinant_c(dense_view<const std::complex<float>> a, int n, float& det) { determinant(a, n, det); }

// ---------------------------------------------------------------------------
// Singular value decomposition and rank
// ---------------------------------------------------------------------------

// sqrt(a^2 + b^2) without overflow; 0 when both magnitudes are below the
// smallest normal number.
float pythag(float a, float b);
double pythag(double a, double b);
inline float pythag_sp(float a, float b) { return pythag(a, b); }
inline double pythag_dp(double a, double b) { return pythag(a, b); }

// The size(a) x size(b) matrix a(i) b(j).
dense_matrix<float> outerprod(std::span<const float> a, std::span<const float> b);
dense_matrix<double> outerprod(std::span<const double> a, std::span<const double> b);
inline dense_matrix<float> outerprod_sp(std::span<const float> a, std::span<const float> b) { return outerprod(a, b); }
inline dense_matrix<double> outerprod_dp(std::span<const double> a, std::span<const double> b) {
  return outerprod(a, b);
}

// A = U diag(w) V^T for the m x n matrix a: a is replaced by U, v receives V
// itself (not its transpose); w(j) belongs to column j of both. Singular
// values are non-negative and unsorted. w must have exactly n elements and v
// be exactly n x n. Clears the error pair, sets it on a dimension mismatch or
// after 500 passes without convergence.
void svdcmp(dense_view<float> a, std::span<float> w, dense_view<float> v);
void svdcmp(dense_view<double> a, std::span<double> w, dense_view<double> v);
inline void svdcmp_sp(dense_view<float> a, std::span<float> w, dense_view<float> v) { svdcmp(a, w, v); }
inline void svdcmp_dp(dense_view<double> a, std::span<double> w, dense_view<double> v) { svdcmp(a, w, v); }

// Number of singular values strictly above the absolute tolerance tol; 0
// when the decomposition fails (the error pair then holds its message) or a
// has no columns. a is not changed.
void rank(dense_view<const float> a, float tol, int32_t& r);
void rank(dense_view<const double> a, double tol, int32_t& r);
inline void rank_sp(dense_view<const float> a, float tol, int32_t& r) { rank(a, tol, r); }
inline void rank_dp(dense_view<const double> a, double tol, int32_t& r) { rank(a, tol, r); }

// ---------------------------------------------------------------------------
// Linear dependence: info = true when a(1..na) together with the vectors of
// the leading nb x mb block of b (its rows when na = mb, else its columns when
// na = nb) forms a dependent set, by rank_dp with tolerance 1.0e-6. Errors go
// to the error pair, with info true.
// ---------------------------------------------------------------------------

void linear_dependentr(std::span<const float> a, int na, dense_view<const float> b, int nb, int mb, bool& info);
void linear_dependenti(std::span<const int32_t> a, int na, dense_view<const int32_t> b, int nb, int mb, bool& info);
void linear_dependentc(std::span<const std::complex<float>> a, int na, dense_view<const std::complex<float>> b, int nb,
                       int mb, bool& info);

// ---------------------------------------------------------------------------
// Symmetric and Hermitian eigenproblems, single precision
// ---------------------------------------------------------------------------

// Householder reduction of the symmetric leading n x n block of a (lower
// triangle read) to tridiagonal form: diagonal d, sub-diagonal e with e(1) = 0.
// tred1 destroys a; tred2 replaces it by the orthogonal Q of the reduction.
void tred1(dense_view<float> a, int n, std::span<float> d, std::span<float> e);
void tred2(dense_view<float> a, int n, std::span<float> d, std::span<float> e);

// QL with implicit shifts on the tridiagonal (d, e) of tred1/tred2; d
// receives the eigenvalues unsorted, e is destroyed. tqli2 rotates z (Q of
// tred2, or the identity) into the eigenvectors. Clear the error pair; after
// 200 iterations on one eigenvalue they set it and go on with the next.
void tqli1(std::span<float> d, std::span<float> e, int n);
void tqli2(std::span<float> d, std::span<float> e, int n, dense_view<float> z);

// d(1..n) into descending order (the last of equal largest values first);
// with io = 1 the columns of v move along.
void eigsrt(std::span<float> d, dense_view<float> v, int n, int io);

// Eigenvalues (descending unless no_sort) of the symmetric leading n x n block
// of a, lower triangle read; a is not changed. With the eigenvector argument,
// column i of its leading n x n block is the eigenvector of eigenvalue i.
void diagonalize_symm(dense_view<const float> a, int n, std::span<float> eigenvalues, bool no_sort = false);
void diagonalize_symm(dense_view<const float> a, int n, std::span<float> eigenvalues, dense_view<float> eigenvectors,
                      bool no_sort = false);

// The same for a complex Hermitian block, solved as the real symmetric problem
// of order 2n [[Re, -Im], [Im, Re]]; each eigenvalue of a appears once.
void diagonalize_herm(dense_view<const std::complex<float>> a, int n, std::span<float> eigenvalues,
                      bool no_sort = false);
void diagonalize_herm(dense_view<const std::complex<float>> a, int n, std::span<float> eigenvalues,
                      dense_view<std::complex<float>> eigenvectors, bool no_sort = false);

}  // namespace vorx

#endif

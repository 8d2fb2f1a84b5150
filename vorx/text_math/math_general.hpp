// vorx/text_math/math_general.hpp: module vorx_math_general, the base part:
// its tolerances and error pair, tolerance tests, comparisons, extremes and
// location, degree trigonometry, sorting and the median, co-prime reduction,
// gcd, lcm and primes, and swaps. The linear algebra of the same module lives
// in linear_algebra.hpp and shares the state declared here.
//
// Conventions of the whole header:
// - 4-byte reals are float, 8-byte double, 4-byte integers int32_t.
// - Arrays are std::span; an argument n names the used leading part.
// - A matrix of any shape is a column-major span with its number of rows
//   (element (i, j), 0-based, at a[i + rows * j]); 3x3 matrices are mat3 and
//   have their own overloads.
// - Positions a routine returns (locations, sort indices) count from 1.
#ifndef VORX_TEXT_MATH_MATH_GENERAL_HPP
#define VORX_TEXT_MATH_MATH_GENERAL_HPP

#include <complex>
#include <cstdint>
#include <span>
#include <string>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Absolute tolerance of the 4-byte tests (negligible, integral, equal, collinear).
inline float epss = 1.0e-5f;
// Absolute tolerance of the 8-byte integrality tests and the symmetric eigen-solvers.
inline double ep_ss = 1.0e-12;
// Error pair of the module: sorts, eigen-solvers, SVD, Debye functions and
// linear dependence report through it.
inline bool err_mathgen = false;
inline std::string err_mathgen_mess;

void init_err_mathgen();

float epss_val();
double ep_ss_val();
void set_epsg_sp(float value);
void set_epsg_dp(double value);
// Restores epss only; ep_ss keeps its value.
void set_epsg_default();

// ---------------------------------------------------------------------------
// Tolerance tests. A difference equal to the tolerance passes.
// ---------------------------------------------------------------------------

bool negligibler(float x);
bool negligiblec(std::complex<float> z);

// Integral within epss (4-byte) or ep_ss (8-byte); values beyond the 4-byte
// integer range are never integral; an empty vector or matrix is integral.
bool zbelongn(float x);
bool zbelongv(std::span<const float> v);
bool zbelongm(std::span<const float> a);  // every element, any shape
bool zbelongm(const mat3f& a);
bool zbelongn_dp(double x);
bool zbelongv_dp(std::span<const double> v);
bool zbelongm_dp(std::span<const double> a);
bool zbelongm_dp(const mat3d& a);

// Leading n components, or leading n x n blocks, agree (reals within epss).
bool equal_vector_i(std::span<const int32_t> a, std::span<const int32_t> b, int n);
bool equal_vector_r(std::span<const float> a, std::span<const float> b, int n);
bool equal_matrix_i(std::span<const int32_t> a, int rows_a, std::span<const int32_t> b, int rows_b, int n);
bool equal_matrix_r(std::span<const float> a, int rows_a, std::span<const float> b, int rows_b, int n);
bool equal_matrix_i(const mat3i& a, const mat3i& b, int n);
bool equal_matrix_r(const mat3f& a, const mat3f& b, int n);

// Whole arrays agree. Vectors of different sizes differ. Matrices take their
// shape from a; b must have at least as many rows and columns (a smaller b
// compares unequal), further rows or columns of b are ignored.
bool equal_vector_ind(std::span<const int32_t> a, std::span<const int32_t> b);
bool equal_vector_rnd(std::span<const float> a, std::span<const float> b);
bool equal_matrix_ind(std::span<const int32_t> a, int rows_a, std::span<const int32_t> b, int rows_b);
bool equal_matrix_rnd(std::span<const float> a, int rows_a, std::span<const float> b, int rows_b);
bool equal_matrix_ind(const mat3i& a, const mat3i& b);
bool equal_matrix_rnd(const mat3f& a, const mat3f& b);

// Fixed tolerances 1.0e-5 (4-byte) and 1.0e-8 (8-byte), whatever epss holds.
bool is_null_vector_i(std::span<const int32_t> v);
bool is_null_vector_r(std::span<const float> v);
bool is_null_vector_dp(std::span<const double> v);
bool is_diagonal_matrix_i(std::span<const int32_t> a, int rows);
bool is_diagonal_matrix_r(std::span<const float> a, int rows);
bool is_diagonal_matrix_dp(std::span<const double> a, int rows);
bool is_diagonal_matrix_i(const mat3i& a);
bool is_diagonal_matrix_r(const mat3f& a);
bool is_diagonal_matrix_dp(const mat3d& a);

// The first n components of a are a constant multiple of those of b. Two
// vectors with no component above the tolerance are collinear (a = 0 b); a
// null vector and a non-null one are not; n < 1 gives true.
bool co_linear_i(std::span<const int32_t> a, std::span<const int32_t> b, int n);
bool co_linear_r(std::span<const float> a, std::span<const float> b, int n);
bool co_linear_c(std::span<const std::complex<float>> a, std::span<const std::complex<float>> b, int n);

// limits(1,i) <= v(i) <= limits(2,i) for i = 1..n; limits is 2 x n, column-major
// (limits[2 i] lower, limits[2 i + 1] upper bound of component i + 1).
bool in_limits_int(int n, std::span<const int32_t> limits, std::span<const int32_t> v);
bool in_limits_sp(int n, std::span<const float> limits, std::span<const float> v);
bool in_limits_dp(int n, std::span<const double> limits, std::span<const double> v);

// ---------------------------------------------------------------------------
// Extremes, location and reductions
// ---------------------------------------------------------------------------

// Position (from 1) of the first largest / smallest element; 1 for an empty array.
int imaxloc_i(std::span<const int32_t> a);
int imaxloc_sp(std::span<const float> a);
int imaxloc_dp(std::span<const double> a);
int iminloc_i(std::span<const int32_t> a);
int iminloc_sp(std::span<const float> a);
int iminloc_dp(std::span<const double> a);

// Place j (1..n) of x in an ascending table: xx(j) < x <= xx(j+1), clamped to
// 1 and n. n is cut to the size of xx; an empty table gives 0.
int locate_i(std::span<const int32_t> xx, int n, int32_t x);
int locate_r(std::span<const float> xx, int n, float x);
int locate_ib(std::span<const int32_t> xx, int32_t x);
int locate_rb(std::span<const float> xx, float x);

// Norm of x(1..n) in 4-byte reals, by scaled sums that neither overflow nor
// underflow.
float euclidean_norm(int n, std::span<const float> x);

// sqrt(x^T g x) and x^T g y with g an m x m column-major matrix, m = size of
// x. Unmatched sizes give 1.1754944e-38, the smallest normal 4-byte real.
float norm_i(std::span<const int32_t> x, std::span<const float> g);
float norm_r(std::span<const float> x, std::span<const float> g);
float scalar_i(std::span<const int32_t> x, std::span<const int32_t> y, std::span<const float> g);
float scalar_r(std::span<const float> x, std::span<const float> y, std::span<const float> g);
inline float norm_i(std::span<const int32_t> x, const mat3f& g) { return norm_i(x, std::span<const float>(g.a)); }
inline float norm_r(std::span<const float> x, const mat3f& g) { return norm_r(x, std::span<const float>(g.a)); }
inline float scalar_i(std::span<const int32_t> x, std::span<const int32_t> y, const mat3f& g) {
  return scalar_i(x, y, std::span<const float>(g.a));
}
inline float scalar_r(std::span<const float> x, std::span<const float> y, const mat3f& g) {
  return scalar_r(x, y, std::span<const float>(g.a));
}

// Sum of the diagonal up to the smaller dimension; 0 for an empty matrix.
int32_t trace_i(std::span<const int32_t> a, int rows);
float trace_r(std::span<const float> a, int rows);
std::complex<float> trace_c(std::span<const std::complex<float>> a, int rows);
int32_t trace_i(const mat3i& a);
float trace_r(const mat3f& a);

}  // namespace vorx

#endif

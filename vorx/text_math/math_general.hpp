// vorx/text_math/math_general.hpp: the general mathematics, its base part:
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

#include "vorx/text_math/constants.hpp"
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

// ---------------------------------------------------------------------------
// Degree trigonometry. The _sp members work in double and narrow once at the
// end (sin, cos, tan), or take the float arc function and widen its result
// before converting to degrees. No reduction and no snapping of special
// angles: sind_dp(180) is 1.2246467991473532e-16.
// ---------------------------------------------------------------------------

float sind_sp(float angle);
float cosd_sp(float angle);
float tand_sp(float angle);
float acosd_sp(float x);  // |x| > 1 clamps to 0 or 180
float asind_sp(float x);  // |x| > 1 clamps to 90 or -90
float atand_sp(float x);
float atan2d_sp(float y, float x);
double sind_dp(double angle);
double cosd_dp(double angle);
double tand_dp(double angle);
double acosd_dp(double x);
double asind_dp(double x);
double atand_dp(double x);
double atan2d_dp(double y, double x);

// Angle of the point (x, y) in [-pi, pi], radians or, with degrees, degrees;
// 0 when both coordinates are below 1.0e-5 in magnitude.
void rtan_sp(float y, float x, float& angle, bool degrees = false);
void rtan_dp(double y, double x, double& angle, bool degrees = false);

// The families under their stems, overloaded on the element type.
inline float sind(float angle) { return sind_sp(angle); }
inline double sind(double angle) { return sind_dp(angle); }
inline float cosd(float angle) { return cosd_sp(angle); }
inline double cosd(double angle) { return cosd_dp(angle); }
inline float tand(float angle) { return tand_sp(angle); }
inline double tand(double angle) { return tand_dp(angle); }
inline float acosd(float x) { return acosd_sp(x); }
inline double acosd(double x) { return acosd_dp(x); }
inline float asind(float x) { return asind_sp(x); }
inline double asind(double x) { return asind_dp(x); }
inline float atand(float x) { return atand_sp(x); }
inline double atand(double x) { return atand_dp(x); }
inline float atan2d(float y, float x) { return atan2d_sp(y, x); }
inline double atan2d(double y, double x) { return atan2d_dp(y, x); }
inline void rtan(float y, float x, float& angle, bool degrees = false) { rtan_sp(y, x, angle, degrees); }
inline void rtan(double y, double x, double& angle, bool degrees = false) { rtan_dp(y, x, angle, degrees); }

// ---------------------------------------------------------------------------
// Sorting, selection and median
// ---------------------------------------------------------------------------

// order(1..n) receives the positions (from 1) that list values(1..n)
// ascending. Quicksort with a median-of-three pivot kept at l, not stable:
// ties come out in the order these exact steps give, which callers rely on.
// Clears err_mathgen; sets it with " NSTACK too small in SORT" when more than
// 25 parts are pending. n is cut to the sizes of values and order.
void sort_r(std::span<const float> values, int n, std::span<int32_t> order);
void sort_i(std::span<const int32_t> values, int n, std::span<int32_t> order);
namespace detail {
// sort_r with a stack of stack_entries integers instead of 50: the only way
// to reach the exhaustion path on arrays that fit in memory.
void sort_r_with_stack(std::span<const float> values, int n, std::span<int32_t> order, int stack_entries);
}  // namespace detail

// In-place ascending sort of fixed-length texts by byte value, trailing blanks
// included (a shorter stored text reads as padded with blanks).
void sort_strings(std::span<std::string> texts);
// One partition step about texts(1); marker is the first position (from 1) of
// the upper part. An empty array gives marker 1.
void partition(std::span<std::string> texts, int& marker);

// Stable counting sort: q(1..n) receives p(1..n) ordered by keys(p(i)), equal
// keys in their order in p. The key range is that of the whole keys array.
// Positions of p outside keys leave q untouched.
void in_sort(std::span<const int32_t> keys, int n, std::span<const int32_t> p, std::span<int32_t> q);

// Median of x(1..n) by partition selection; x(1..n) is reordered in place
// (except for n <= 2). n < 1 gives 0.
void am_median(std::span<float> x, int n, float& median);

// ---------------------------------------------------------------------------
// Co-prime reduction, gcd, lcm and primes
// ---------------------------------------------------------------------------

// The first 1000 primes, primes[0] = 2 ... primes[999] = 7919 (prime number
// k counted from 1 is primes[k - 1]).
inline constexpr int num_primes = 1000;
extern const int32_t primes[num_primes];

// True when no tried prime divides every component. Without limit, the primes
// up to the first one not below the largest |component| are tried.
bool co_prime(std::span<const int32_t> v);
bool co_prime(std::span<const int32_t> v, int32_t limit);
// w = v divided by the gcd of its components (signs kept), f = that gcd.
// Vectors whose largest |component| is 7919 or more are copied unreduced.
void co_prime_vector(std::span<const int32_t> v, std::span<int32_t> w, int32_t* f = nullptr);
inline void co_prime_vector(std::span<const int32_t> v, std::span<int32_t> w, int32_t& f) { co_prime_vector(v, w, &f); }
// Euclid by remainders from (max, min); the sign is not normalised:
// pgcd(-6, 4) = -2. A zero divisor ends the steps: pgcd(n, 0) = n.
int32_t pgcd(int32_t i, int32_t j);
// Least common multiple by trial division; a smaller argument of 1 or less
// gives the larger one.
int32_t ppcm(int32_t i, int32_t j);

// ---------------------------------------------------------------------------
// Swaps. Vectors and matrices (any shape, column-major) of equal size exchange
// every element; the masked members only where the mask is true. Arrays of
// different sizes exchange their common leading part.
// ---------------------------------------------------------------------------

template <class T>
inline void swap_values(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}
template <class T>
inline void swap_arrays(std::span<T> a, std::span<T> b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < n; ++k) swap_values(a[k], b[k]);
}
template <class T>
inline void masked_swap_arrays(std::span<T> a, std::span<T> b, std::span<const bool> mask) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  if (mask.size() < n) n = mask.size();
  for (std::size_t k = 0; k < n; ++k)
    if (mask[k]) swap_values(a[k], b[k]);
}

inline void swap_c(std::complex<float>& a, std::complex<float>& b) { swap_values(a, b); }
inline void swap_i(int32_t& a, int32_t& b) { swap_values(a, b); }
inline void swap_sp(float& a, float& b) { swap_values(a, b); }
inline void swap_dp(double& a, double& b) { swap_values(a, b); }
inline void swap_cv(std::span<std::complex<float>> a, std::span<std::complex<float>> b) { swap_arrays(a, b); }
inline void swap_iv(std::span<int32_t> a, std::span<int32_t> b) { swap_arrays(a, b); }
inline void swap_spv(std::span<float> a, std::span<float> b) { swap_arrays(a, b); }
inline void swap_dpv(std::span<double> a, std::span<double> b) { swap_arrays(a, b); }
inline void swap_cm(std::span<std::complex<float>> a, std::span<std::complex<float>> b) { swap_arrays(a, b); }
inline void swap_im(std::span<int32_t> a, std::span<int32_t> b) { swap_arrays(a, b); }
inline void swap_spm(std::span<float> a, std::span<float> b) { swap_arrays(a, b); }
inline void swap_dpm(std::span<double> a, std::span<double> b) { swap_arrays(a, b); }
inline void swap_im(mat3i& a, mat3i& b) { swap_values(a, b); }
inline void swap_spm(mat3f& a, mat3f& b) { swap_values(a, b); }
inline void swap_dpm(mat3d& a, mat3d& b) { swap_values(a, b); }
inline void masked_swap_r(float& a, float& b, bool mask) {
  if (mask) swap_values(a, b);
}
inline void masked_swap_rv(std::span<float> a, std::span<float> b, std::span<const bool> mask) {
  masked_swap_arrays(a, b, mask);
}
inline void masked_swap_rm(std::span<float> a, std::span<float> b, std::span<const bool> mask) {
  masked_swap_arrays(a, b, mask);
}

}  // namespace vorx

#endif

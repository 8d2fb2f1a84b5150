// vorx/text_math/math_general_tolerance.cpp: the module's tolerances and
// error pair, and the tests, extremes, locations and small reductions that
// compare numbers against them.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

// index_sort calls this before it sorts, ahead of the point where it may raise its own stack error
// on the same pair.
void init_err_mathgen() { clear_error(err_mathgen, err_mathgen_mess); }

float epss_val() { return epss; }
double ep_ss_val() { return ep_ss; }
// The new value applies from the next call on, because the real and complex tests here read epss
// afresh instead of keeping a copy. The null and diagonal tests are the exception: they carry
// fixed tolerances.
void set_epsg_sp(float value) { epss = value; }
void set_epsg_dp(double value) { ep_ss = value; }
// Resets the 4-byte tolerance only; a value stored through set_epsg_dp stays in force.
void set_epsg_default() { epss = 1.0e-5f; }

namespace {

// ---- negligible and integral -------------------------------------------------

// Nearest 4-byte integer, halves away from zero; false when x has none (out of
// range or NaN), which makes such a value never integral.
template <class T>
bool nearest_int32(T x, int32_t& k) {
  // The negated form also turns away NaN, for which both comparisons are false, before the
  // conversion to an integer. In 4-byte reals the bounds round to -2^31 and 2^31, and the largest
  // float below 2^31 is 2147483520, so the rounded result fits.
  if (!(x > T(-2147483648.5) && x < T(2147483647.5))) return false;
  k = static_cast<int32_t>(std::lround(x));
  return true;
}

// The difference is taken in the member's own precision: k - x in 4-byte
// arithmetic for float, 8-byte for double.
template <class T>
bool integral(T x, T tol) {
  int32_t k;
  if (!nearest_int32(x, k)) return false;
  // A distance equal to tol still passes. With tol = 1e-5, 2.999995 rounds to 3, differs by about
  // 5e-6 and is integral; 2.9999 differs by 1e-4 and is not.
  T d = std::abs(static_cast<T>(k) - x);
  return !(d > tol);
}

// An empty span counts as integral, as no element can fail.
template <class T>
bool all_integral(std::span<const T> v, T tol) {
  for (T x : v)
    if (!integral(x, tol)) return false;
  return true;
}

// ---- equality ----------------------------------------------------------------

inline bool same(int32_t a, int32_t b) { return a == b; }
// Equality within a tolerance is not transitive: with epss = 1e-5, 0 equals 0.8e-5 and 0.8e-5
// equals 1.6e-5, yet 0 and 1.6e-5 differ. A NaN difference is not above epss and so counts as
// equal; rewriting the test as <= would reverse that.
inline bool same(float a, float b) { return !(std::abs(a - b) > epss); }

template <class T>
bool equal_leading(std::span<const T> a, std::span<const T> b, int n) {
  if (n <= 0) return true;
  // A vector shorter than n makes the answer false; n is not cut down to fit, as it is in
  // collinear.
  if (static_cast<std::size_t>(n) > a.size() || static_cast<std::size_t>(n) > b.size()) return false;
  for (int i = 0; i < n; ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// Leading n x n blocks, column by column. A block reaching beyond either
// matrix compares unequal rather than reading outside it.
template <class T>
bool equal_block(std::span<const T> a, int rows_a, std::span<const T> b, int rows_b, int n) {
  // This return must come before nn - 1 is formed below, since that is unsigned and would wrap for
  // n = 0.
  if (n <= 0) return true;
  if (rows_a < n || rows_b < n) return false;
  const std::size_t nn = static_cast<std::size_t>(n);
  // The last column needs only its first n entries. With 3 rows and n = 2 the highest index read
  // is 3 * 1 + 1 = 4, so 5 elements are enough.
  if (a.size() < static_cast<std::size_t>(rows_a) * (nn - 1) + nn) return false;
  if (b.size() < static_cast<std::size_t>(rows_b) * (nn - 1) + nn) return false;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      if (!same(a[i + static_cast<std::size_t>(rows_a) * j], b[i + static_cast<std::size_t>(rows_b) * j]))
        return false;
  return true;
}

template <class T>
bool equal_whole_vector(std::span<const T> a, std::span<const T> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// The shape comes from a alone, and b is only required to contain it, so the order of the
// arguments matters. A 2 x 2 a is compared with the leading 2 x 2 block of a 3 x 3 b; with the two
// swapped the result is false, because b then has too few rows. An empty a equals any b.
template <class T>
bool equal_whole_matrix(std::span<const T> a, int rows_a, std::span<const T> b, int rows_b) {
  if (rows_a <= 0 || a.empty()) return true;
  const std::size_t ra = static_cast<std::size_t>(rows_a);
  const std::size_t cols_a = a.size() / ra;
  if (rows_b < rows_a) return false;
  const std::size_t rb = static_cast<std::size_t>(rows_b);
  // Each matrix steps by its own row count, and the last column of b needs only ra entries: for a
  // 2 x 2 a inside a 3-row b that is 3 * 1 + 2 = 5 elements.
  if (cols_a > 0 && b.size() < rb * (cols_a - 1) + ra) return false;
  for (std::size_t j = 0; j < cols_a; ++j)
    for (std::size_t i = 0; i < ra; ++i)
      if (!same(a[i + ra * j], b[i + rb * j])) return false;
  return true;
}

// ---- null vectors and diagonal matrices ---------------------------------------

template <class T>
bool is_zero_within(T x, T tol) {
  // Integers are compared exactly and tol is ignored. For reals a magnitude equal to tol still
  // counts as zero.
  if constexpr (std::numeric_limits<T>::is_integer)
    return x == 0;
  else
    return !(std::abs(x) > tol);
}

template <class T>
bool null_vector(std::span<const T> v, T tol) {
  for (T x : v)
    if (!is_zero_within(x, tol)) return false;
  return true;
}

// Only entries off the diagonal are examined, so an all-zero matrix is diagonal too. The column
// count follows from the size, and the matrix need not be square.
template <class T>
bool diagonal_matrix(std::span<const T> a, int rows, T tol) {
  if (rows <= 0) return true;
  const std::size_t r = static_cast<std::size_t>(rows);
  const std::size_t cols = a.size() / r;
  for (std::size_t j = 0; j < cols; ++j)
    for (std::size_t i = 0; i < r; ++i)
      if (i != j && !is_zero_within(a[i + r * j], tol)) return false;
  return true;
}

// ---- collinearity --------------------------------------------------------------

// First position (0-based) whose magnitude passes the test, or n when none does.
template <class T, class Big>
int first_above(std::span<const T> v, int n, Big big) {
  for (int i = 0; i < n; ++i)
    if (big(v[i])) return i;
  // n serves as the "none found" answer, which collinear compares with its own n to recognise a
  // null vector.
  return n;
}

// The shared steps of the three members: the first non-negligible positions
// must coincide; c = a(ia) / b(ib); every residual must be within epss.
template <class T, class Big, class Ratio, class Residual>
bool collinear(std::span<const T> a, std::span<const T> b, int n, Big big, Ratio ratio, Residual off) {
  // n is cut to the shorter vector, and with nothing left to compare the vectors count as
  // collinear.
  if (n > static_cast<int>(a.size())) n = static_cast<int>(a.size());
  if (n > static_cast<int>(b.size())) n = static_cast<int>(b.size());
  if (n < 1) return true;
  const int ia = first_above(a, n, big);
  const int ib = first_above(b, n, big);
  // This also covers the case of one null vector: its position is n while the other's is smaller.
  if (ia != ib) return false;
  if (ia == n) return true;  // both null: a = 0 b
  // b[ib] has passed the magnitude test here, so for integers the divisor cannot be zero. For a =
  // (0, 2, 4) and b = (0, 1, 2) both positions are 1, c = 2 and every residual is 0.
  const auto c = ratio(a[ia], b[ib]);
  // The residual is absolute and on the scale of a, so swapping the vectors can change the answer.
  // With epss = 1e-5, a = (1000, 0.001) and b = (1, 0) give c = 1000 and a residual of 0.001,
  // which fails; swapped, c = 0.001 and the residual is 1e-6, which passes.
  for (int i = 0; i < n; ++i)
    if (off(a[i], b[i], c)) return false;
  return true;
}

// ---- limits, extremes -----------------------------------------------------------

template <class T>
bool within_limits(int n, std::span<const T> limits, std::span<const T> v) {
  if (n <= 0) return true;
  const std::size_t nn = static_cast<std::size_t>(n);
  // limits holds a (lower, upper) pair for each value, at 2i and 2i + 1. Both bounds are
  // inclusive, and spans too short for n give false.
  if (limits.size() < 2 * nn || v.size() < nn) return false;
  for (std::size_t i = 0; i < nn; ++i)
    if (v[i] < limits[2 * i] || v[i] > limits[2 * i + 1]) return false;
  return true;
}

// Starting value for a maximum search. If no entry exceeds it, then, NaN aside, all entries equal
// it, and position 1 is still the right answer.
template <class T>
constexpr T lowest_start() {
  if constexpr (std::numeric_limits<T>::is_integer)
    return std::numeric_limits<T>::min();
  else
    return -std::numeric_limits<T>::infinity();
}
template <class T>
constexpr T highest_start() {
  if constexpr (std::numeric_limits<T>::is_integer)
    return std::numeric_limits<T>::max();
  else
    return std::numeric_limits<T>::infinity();
}

// Positions count from 1. The strict comparison keeps the first of equal maxima, so {3, 7, 7}
// gives 2. NaN never wins, and an empty span also gives 1, so callers must check the size before
// indexing with the result.
template <class T>
int imaxloc_impl(std::span<const T> a) {
  T best = lowest_start<T>();
  int pos = 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] > best) {
      best = a[i];
      pos = static_cast<int>(i) + 1;
    }
  return pos;
}

// Mirror of imaxloc_impl, with the same rules for ties, NaN and empty spans.
template <class T>
int iminloc_impl(std::span<const T> a) {
  T best = highest_start<T>();
  int pos = 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] < best) {
      best = a[i];
      pos = static_cast<int>(i) + 1;
    }
  return pos;
}

template <class T>
int locate_impl(std::span<const T> xx, int n, T x) {
  if (n > static_cast<int>(xx.size())) n = static_cast<int>(xx.size());
  if (n < 1) return 0;
  // The ends are settled before the bisection, and this test comes first, so a table of equal
  // values gives 1 when x matches them.
  if (x <= xx[0]) return 1;
  if (x >= xx[n - 1]) return n;
  const bool ascending = xx[0] < xx[n - 1];
  // lo and hi start at positions just outside the table; mid stays within 1..n, so neither is
  // read. In the ascending table {1, 3, 5, 7} with x = 4, mid = 2 moves lo to 2 and mid = 3 moves
  // hi to 3, giving 2. An x equal to an inner entry gives the position before it: x = 3 returns 1.
  int lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if ((xx[mid - 1] < x) == ascending)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// ---- metric forms -----------------------------------------------------------------

constexpr float smallest_normal_sp = std::numeric_limits<float>::min();  // 1.1754944e-38

// x^T g y in 4-byte reals: q = g y accumulated column after column, then x . q.
template <class X, class Y>
float metric_form(std::span<const X> x, std::span<const Y> y, std::span<const float> g) {
  const std::size_t m = x.size();
  // A size mismatch is reported through this tiny positive value, which callers have to tell apart
  // from a real result.
  if (g.size() != m * m || y.size() != m) return smallest_normal_sp;
  float qs[16];
  std::vector<float> qv;
  float* q = qs;
  // Up to 16 components fit in the local array, so common small sizes need no allocation.
  if (m > 16) {
    qv.resize(m);
    q = qv.data();
  }
  for (std::size_t k = 0; k < m; ++k) q[k] = 0.0f;
  // g is stored by columns and need not be symmetric. With g = {1, 2, 3, 4}, x = (1, 0) and y =
  // (0, 1), q becomes (3, 4) and the result is 3, the entry in row 1, column 2.
  for (std::size_t j = 0; j < m; ++j) {
    const float yj = static_cast<float>(y[j]);
    for (std::size_t k = 0; k < m; ++k) q[k] += g[k + m * j] * yj;
  }
  float s = 0.0f;
  for (std::size_t k = 0; k < m; ++k) s += static_cast<float>(x[k]) * q[k];
  return s;
}

template <class T>
T trace_impl(std::span<const T> a, int rows) {
  T s{};
  if (rows <= 0) return s;
  const std::size_t r = static_cast<std::size_t>(rows);
  const std::size_t cols = a.size() / r;
  // The sum runs along the shorter side, so a matrix that is not square is never read past its
  // last full column.
  const std::size_t d = r < cols ? r : cols;
  for (std::size_t i = 0; i < d; ++i) s += a[i + r * i];
  return s;
}

}  // namespace

// ---- public members ---------------------------------------------------------------

bool negligibler(float x) { return !(std::abs(x) > epss); }

// The squares are formed in 8-byte reals, where the square of any finite float neither overflows
// nor vanishes.
bool negligiblec(std::complex<float> z) {
  const double re = z.real(), im = z.imag();
  return !(std::sqrt(re * re + im * im) > static_cast<double>(epss));
}

bool zbelongn(float x) { return integral(x, epss); }
bool zbelongv(std::span<const float> v) { return all_integral(v, epss); }
bool zbelongm(std::span<const float> a) { return all_integral(a, epss); }
bool zbelongm(const mat3f& a) { return all_integral(std::span<const float>(a.a), epss); }
// The _dp members use ep_ss, which is set independently of epss, so the two precisions can judge
// the same number differently.
bool zbelongn_dp(double x) { return integral(x, ep_ss); }
bool zbelongv_dp(std::span<const double> v) { return all_integral(v, ep_ss); }
bool zbelongm_dp(std::span<const double> a) { return all_integral(a, ep_ss); }
bool zbelongm_dp(const mat3d& a) { return all_integral(std::span<const double>(a.a), ep_ss); }

bool equal_vector_i(std::span<const int32_t> a, std::span<const int32_t> b, int n) { return equal_leading(a, b, n); }
bool equal_vector_r(std::span<const float> a, std::span<const float> b, int n) { return equal_leading(a, b, n); }
bool equal_matrix_i(std::span<const int32_t> a, int rows_a, std::span<const int32_t> b, int rows_b, int n) {
  return equal_block(a, rows_a, b, rows_b, n);
}
bool equal_matrix_r(std::span<const float> a, int rows_a, std::span<const float> b, int rows_b, int n) {
  return equal_block(a, rows_a, b, rows_b, n);
}
// Both matrices have 3 rows, so n above 3 gives false, and n of zero or less gives true.
bool equal_matrix_i(const mat3i& a, const mat3i& b, int n) {
  return equal_block(std::span<const int32_t>(a.a), 3, std::span<const int32_t>(b.a), 3, n);
}
bool equal_matrix_r(const mat3f& a, const mat3f& b, int n) {
  return equal_block(std::span<const float>(a.a), 3, std::span<const float>(b.a), 3, n);
}

bool equal_vector_ind(std::span<const int32_t> a, std::span<const int32_t> b) { return equal_whole_vector(a, b); }
bool equal_vector_rnd(std::span<const float> a, std::span<const float> b) { return equal_whole_vector(a, b); }
bool equal_matrix_ind(std::span<const int32_t> a, int rows_a, std::span<const int32_t> b, int rows_b) {
  return equal_whole_matrix(a, rows_a, b, rows_b);
}
bool equal_matrix_rnd(std::span<const float> a, int rows_a, std::span<const float> b, int rows_b) {
  return equal_whole_matrix(a, rows_a, b, rows_b);
}
bool equal_matrix_ind(const mat3i& a, const mat3i& b) {
  return equal_whole_matrix(std::span<const int32_t>(a.a), 3, std::span<const int32_t>(b.a), 3);
}
bool equal_matrix_rnd(const mat3f& a, const mat3f& b) {
  return equal_whole_matrix(std::span<const float>(a.a), 3, std::span<const float>(b.a), 3);
}

// The null and diagonal tests do not follow epss or ep_ss: after set_epsg_sp, negligibler may call
// a value negligible that is_null_vector_r still rejects.
bool is_null_vector_i(std::span<const int32_t> v) { return null_vector<int32_t>(v, 0); }
bool is_null_vector_r(std::span<const float> v) { return null_vector(v, 1.0e-5f); }
bool is_null_vector_dp(std::span<const double> v) { return null_vector(v, 1.0e-8); }
bool is_diagonal_matrix_i(std::span<const int32_t> a, int rows) { return diagonal_matrix<int32_t>(a, rows, 0); }
bool is_diagonal_matrix_r(std::span<const float> a, int rows) { return diagonal_matrix(a, rows, 1.0e-5f); }
bool is_diagonal_matrix_dp(std::span<const double> a, int rows) { return diagonal_matrix(a, rows, 1.0e-8); }
bool is_diagonal_matrix_i(const mat3i& a) { return is_diagonal_matrix_i(std::span<const int32_t>(a.a), 3); }
bool is_diagonal_matrix_r(const mat3f& a) { return is_diagonal_matrix_r(std::span<const float>(a.a), 3); }
bool is_diagonal_matrix_dp(const mat3d& a) { return is_diagonal_matrix_dp(std::span<const double>(a.a), 3); }

// The ratio is formed in 4-byte reals, so factors that are not whole numbers work: (1, 3) and (3,
// 9) give c = 1/3, where integer division would give 0.
bool co_linear_i(std::span<const int32_t> a, std::span<const int32_t> b, int n) {
  return collinear(
      a, b, n, [](int32_t v) { return v != 0; },
      [](int32_t x, int32_t y) { return static_cast<float>(x) / static_cast<float>(y); },
      [](int32_t x, int32_t y, float c) {
        return std::abs(static_cast<float>(x) - static_cast<float>(y) * c) > epss;
      });
}

bool co_linear_r(std::span<const float> a, std::span<const float> b, int n) {
  return collinear(
      a, b, n, [](float v) { return std::abs(v) > epss; }, [](float x, float y) { return x / y; },
      [](float x, float y, float c) { return std::abs(x - c * y) > epss; });
}

bool co_linear_c(std::span<const std::complex<float>> a, std::span<const std::complex<float>> b, int n) {
  using cf = std::complex<float>;
  using cd = std::complex<double>;
  const auto modulus = [](cf z) {
    const double re = z.real(), im = z.imag();
    return std::sqrt(re * re + im * im);
  };
  // The quotient is taken in 8-byte reals and rounded back, while x - c * y is evaluated in 4-byte
  // reals; only its modulus is widened again.
  return collinear(
      a, b, n, [&](cf v) { return modulus(v) > static_cast<double>(epss); },
      [](cf x, cf y) { return static_cast<cf>(cd(x) / cd(y)); },
      [&](cf x, cf y, cf c) { return modulus(x - c * y) > static_cast<double>(epss); });
}

bool in_limits_int(int n, std::span<const int32_t> limits, std::span<const int32_t> v) {
  return within_limits(n, limits, v);
}
bool in_limits_sp(int n, std::span<const float> limits, std::span<const float> v) { return within_limits(n, limits, v); }
bool in_limits_dp(int n, std::span<const double> limits, std::span<const double> v) {
  return within_limits(n, limits, v);
}

int imaxloc_i(std::span<const int32_t> a) { return imaxloc_impl(a); }
int imaxloc_sp(std::span<const float> a) { return imaxloc_impl(a); }
int imaxloc_dp(std::span<const double> a) { return imaxloc_impl(a); }
int iminloc_i(std::span<const int32_t> a) { return iminloc_impl(a); }
int iminloc_sp(std::span<const float> a) { return iminloc_impl(a); }
int iminloc_dp(std::span<const double> a) { return iminloc_impl(a); }

int locate_i(std::span<const int32_t> xx, int n, int32_t x) { return locate_impl(xx, n, x); }
int locate_r(std::span<const float> xx, int n, float x) { return locate_impl(xx, n, x); }
int locate_ib(std::span<const int32_t> xx, int32_t x) { return locate_impl(xx, static_cast<int>(xx.size()), x); }
int locate_rb(std::span<const float> xx, float x) { return locate_impl(xx, static_cast<int>(xx.size()), x); }

// Sorts the magnitudes into three sums so that squaring neither overflows nor loses tiny values:
// s2 holds plain squares of the middle range, while s1 and s3 hold squares of large and small
// values divided by the largest of their kind.
float euclidean_norm(int n, std::span<const float> x) {
  if (n > static_cast<int>(x.size())) n = static_cast<int>(x.size());
  if (n <= 0) return 0.0f;
  constexpr float rdwarf = 3.834e-20f;
  constexpr float rgiant = 1.304e19f;
  // Dividing by n keeps the sum of up to n middle squares below rgiant squared, about 1.7e38,
  // which is under the float maximum of about 3.4e38.
  const float agiant = rgiant / static_cast<float>(n);
  float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, x1max = 0.0f, x3max = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float a = std::abs(x[i]);
    if (a > rdwarf && a < agiant) {
      s2 += a * a;
    } else if (a > rdwarf) {
      // The large part always equals x1max^2 * s1. A new maximum rescales the old sum and adds 1
      // for itself: 3e19 then 4e19 gives s1 = 1, then 1 + 0.75^2 = 1.5625, and the norm is 4e19 *
      // 1.25 = 5e19.
      if (a > x1max) {
        const float r = x1max / a;
        s1 = 1.0f + s1 * (r * r);
        x1max = a;
      } else {
        const float r = a / x1max;
        s1 += r * r;
      }
    } else {
      if (a > x3max) {
        const float r = x3max / a;
        s3 = 1.0f + s3 * (r * r);
        // The zero test in the next branch matters: while x3max is still 0, a zero entry would
        // otherwise compute 0 / 0.
        x3max = a;
      } else if (a != 0.0f) {
        const float r = a / x3max;
        s3 += r * r;
      }
    }
  }
  // Small entries are left out, being far below the precision of the result. s2 is divided by
  // x1max twice because x1max squared could overflow.
  if (s1 != 0.0f) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
  if (s2 != 0.0f) {
    // The larger of s2 and x3max is the divisor, which keeps the quotient at or below 1, and x3max
    // is never squared on its own, as that could underflow.
    if (s2 >= x3max) return std::sqrt(s2 * (1.0f + (x3max / s2) * (x3max * s3)));
    return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
  }
  // Reached when there are no large or middle entries; for an all-zero vector both factors are 0.
  return x3max * std::sqrt(s3);
}

float norm_i(std::span<const int32_t> x, std::span<const float> g) {
  // The sizes are checked here as well as in metric_form, because the square root would otherwise
  // turn the mismatch value 1.18e-38 into about 1.08e-19.
  if (g.size() != x.size() * x.size()) return smallest_normal_sp;
  return std::sqrt(metric_form(x, x, g));
}
float norm_r(std::span<const float> x, std::span<const float> g) {
  if (g.size() != x.size() * x.size()) return smallest_normal_sp;
  return std::sqrt(metric_form(x, x, g));
}
// No root is taken here, so the mismatch value of metric_form reaches the caller unchanged.
float scalar_i(std::span<const int32_t> x, std::span<const int32_t> y, std::span<const float> g) {
  return metric_form(x, y, g);
}
float scalar_r(std::span<const float> x, std::span<const float> y, std::span<const float> g) {
  return metric_form(x, y, g);
}

// With rows of zero or less, the traces return zero.
int32_t trace_i(std::span<const int32_t> a, int rows) { return trace_impl(a, rows); }
float trace_r(std::span<const float> a, int rows) { return trace_impl(a, rows); }
std::complex<float> trace_c(std::span<const std::complex<float>> a, int rows) { return trace_impl(a, rows); }
int32_t trace_i(const mat3i& a) { return trace_impl(std::span<const int32_t>(a.a), 3); }
float trace_r(const mat3f& a) { return trace_impl(std::span<const float>(a.a), 3); }

}  // namespace vorx

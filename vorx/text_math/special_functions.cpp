// vorx/text_math/special_functions.cpp: Bessel functions J0, J1 and Jn, the
// Debye functions, the Chebyshev evaluator, the error function and the
// factorials.
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/special_functions.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>

#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace erf_coef {
const double a[5] = {7.7105849500132e-05, -0.00133733772997339, 0.0323076579225834, 0.0479137145607681,
                     0.128379167095513};
const double b[3] = {0.00301048631703895, 0.0538971687740286, 0.375795757275549};
const double p[8] = {-1.36864857382717e-07, 0.564195517478974, 7.21175825088309, 43.1622272220567,
                     152.98928504694,       339.320816734344,  451.918953711873, 300.459261020162};
const double q[8] = {1.0,              12.7827273196294, 77.0001529352295, 277.585444743988,
                     638.980264465631, 931.35409485061,  790.950925327898, 300.459260956983};
const double r[5] = {2.10144126479064, 26.2370141675169, 21.3688200555087, 4.6580782871847, 0.282094791773523};
const double s[4] = {94.153775055546, 187.11481179959, 99.0191814623914, 18.0124575948747};
}  // namespace erf_coef

namespace {

[[gnu::cold]] void mathgen_fail(std::string_view why) { raise_error(err_mathgen, err_mathgen_mess, why); }

// c[0] x^(N-1) + c[1] x^(N-2) + ... + c[N-1], by Horner's rule.
template <std::size_t N>
double horner(const double (&c)[N], double x) {
  double v = c[0];
  for (std::size_t i = 1; i < N; ++i) v = v * x + c[i];
  return v;
}

// ---- Bessel functions -------------------------------------------------------

// Rational approximations on |x| < 8 in y = x^2 (published with the Numerical
// Recipes routines), highest power first.
constexpr double j0_num[6] = {-184.9052456, 77392.33017, -11214424.18, 651619640.7, -13362590354.0, 57568490574.0};
constexpr double j0_den[6] = {1.0, 267.8532712, 59272.64853, 9494680.718, 1029532985.0, 57568490411.0};
constexpr double j1_num[6] = {-30.16036606, 15704.48260, -2972611.439, 242396853.1, -7895059235.0, 72362614232.0};
constexpr double j1_den[6] = {1.0, 376.9991397, 99447.43394, 18583304.74, 2300535178.0, 144725228442.0};
// Asymptotic forms for |x| >= 8 in y = (8/x)^2: amplitude P and phase Q terms.
constexpr double j0_p[5] = {0.2093887211e-6, -0.2073370639e-5, 0.2734510407e-4, -0.1098628627e-2, 1.0};
constexpr double j0_q[5] = {-0.934935152e-7, 0.7621095161e-6, -0.6911147651e-5, 0.1430488765e-3, -0.1562499995e-1};
constexpr double j1_p[5] = {-0.240337019e-6, 0.2457520174e-5, -0.3516396496e-4, 0.183105e-2, 1.0};
constexpr double j1_q[5] = {0.105787412e-6, -0.88228987e-6, 0.8449199096e-5, -0.2002690873e-3, 0.04687499995};

template <std::size_t N>
float bessel_asymptotic(float ax, float phase, const double (&p)[N], const double (&q)[N]) {
  const float z = 8.0f / ax;
  const double y = static_cast<double>(z * z);
  const float xx = ax - phase;
  const double amp = static_cast<double>(std::sqrt(0.63661975f / ax));
  return static_cast<float>(amp * (static_cast<double>(std::cos(xx)) * horner(p, y) -
                                   static_cast<double>(z) * static_cast<double>(std::sin(xx)) * horner(q, y)));
}

// ---- Debye functions ----------------------------------------------------------

struct debye_order {
  int n;
  const double* cheb;
  double slope;          // the odd term n x / (2n + 2) taken out of the expansion
  double small[3];       // first terms below xlow: ((s0 x + s1) x + s2) / s2
  bool limit_divides;    // limit = 1 / (c x^n) when true, c / x^n otherwise
  double limit_c;
  double xupper;         // above it the value is 0 (infinity for order 1)
  const char* negative;  // message for x < 0
};

constexpr double debye_xlow = 4.2146848510894035e-8;
constexpr double debye_xlim1 = 35.35050620855721;
constexpr double debye_xlim2 = 708.3964185322641;
constexpr double debye_cheb_floor = 2.220446049250313e-18;

const debye_order debye_orders[4] = {
    {1, adeb1, 0.25, {1.0, -9.0, 36.0}, true, 0.6079271018540267, std::numeric_limits<double>::infinity(),
     "DEBYE1 doesn't work with negative Argument"},
    {2, adeb2, 1.0 / 3.0, {1.0, -8.0, 24.0}, false, 4.808227612638377, 1.4700100144297856e154,
     "DEBYE2 doesn't work with negative Argument"},
    {3, adeb3, 0.375, {1.0, -7.5, 20.0}, true, 0.05132991127342167, 9.566689641864409e102,
     "DEBYE3 doesn't work with negative Argument"},
    {4, adeb4, 0.4, {2.5, -18.0, 45.0}, false, 99.54506449376352, 2.586240004747969e77,
     "DEBYE4 doesn't work with negative Argument"},
};

// Terms of the Chebyshev table worth summing: up to the last coefficient
// above the floor.
int debye_terms(const double* cheb) {
  int k = 18;
  while (k > 0 && !(std::abs(cheb[k]) > debye_cheb_floor)) --k;
  return k;
}

double debye_fixed(const debye_order& o, double x) {
  if (x < 0.0) {
    mathgen_fail(o.negative);
    return 0.0;
  }
  if (x < debye_xlow) return ((o.small[0] * x + o.small[1]) * x + o.small[2]) / o.small[2];
  if (x <= 4.0) {
    const double t = ((x * x / 8.0) - 0.5) - 0.5;
    return cheval(debye_terms(o.cheb), std::span<const double>(o.cheb, 19), t) - o.slope * x;
  }
  if (x > o.xupper) return 0.0;
  const int n = o.n;
  double xn = x;
  for (int j = 2; j <= n; ++j) xn *= x;
  double value = o.limit_divides ? 1.0 / (o.limit_c * xn) : o.limit_c / xn;
  if (x < debye_xlim2) {
    // What the integral misses beyond x: sum over k of n e^(-kx) times
    // sum_j n!/(n-j)! / (k x)^j / k.
    const double e = std::exp(-x);
    double c[5];  // c[j] = n! / (n - j)!
    c[0] = 1.0;
    for (int j = 1; j <= n; ++j) c[j] = c[j - 1] * (n - j + 1);
    if (x > debye_xlim1) {
      double poly = 1.0;  // x^n + c1 x^(n-1) + ... + cn
      for (int j = 1; j <= n; ++j) poly = poly * x + c[j];
      value -= n * e * poly / xn;
    } else {
      double sum = 0.0;
      for (int k = static_cast<int>(debye_xlim2 / x); k >= 1; --k) {
        const double kx = k * x;
        double term = c[n];
        for (int j = n - 1; j >= 0; --j) term = term / kx + c[j];
        sum = sum * e + term / k;
      }
      value -= n * sum * e;
    }
  }
  return value;
}

// The power series of D_n in x, through B24. It converges for |x| < 2 pi
// only, and so slowly near that radius that 12 terms are worthless there (at
// x = 6 the sum for order 5 comes out negative): the series serves up to
// |x| = 1.5, where it is good to a few units of 1e-16.
constexpr double debye_series_limit = 1.5;

double debye_power_series(int n, double x) {
  double sum = 0.0;
  double xp = 1.0;
  double fact = 1.0;
  for (int k = 1; k <= 12; ++k) {
    xp = xp * x * x;
    fact = fact * (2 * k - 1) * (2 * k);
    sum += b2k[k - 1] * xp / ((n + 2 * k) * fact);
  }
  return 1.0 - x * n / (2.0 * n + 2.0) + n * sum;
}

// D_n(x) = n * integral over 0 <= u <= 1 of u^(n-1) phi(x u), phi(s) =
// s / (e^s - 1), by 24-point Gauss-Legendre quadrature. phi has its nearest
// poles at s = +-2 pi i, so for |x| <= 2 pi the rule converges to working
// precision for the orders in use.
double debye_quadrature(int n, double x) {
  constexpr int order = 24;
  double sum = 0.0;
  for (int i = 0; i < order / 2; ++i) {
    // The i-th positive root of P_24 by Newton's method, and its weight.
    double z = std::cos(pi * (i + 0.75) / (order + 0.5));
    double dp = 1.0;
    for (int it = 0; it < 50; ++it) {
      double p0 = 1.0, p1 = z;
      for (int k = 2; k <= order; ++k) {
        const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = order * (z * p1 - p0) / (z * z - 1.0);
      const double dz = p1 / dp;
      z -= dz;
      if (std::abs(dz) < 1.0e-16) break;
    }
    const double w = 2.0 / ((1.0 - z * z) * dp * dp);
    for (const double u : {0.5 + 0.5 * z, 0.5 - 0.5 * z}) {
      const double s = x * u;
      const double phi = s == 0.0 ? 1.0 : s / std::expm1(s);
      double un = 1.0;
      for (int k = 1; k < n; ++k) un *= u;
      sum += w * un * phi;
    }
  }
  return n * 0.5 * sum;
}

// D_n for |x| <= 2 pi, any order: the series where it converges well.
double debye_series(int n, double x) {
  return std::abs(x) <= debye_series_limit ? debye_power_series(n, x) : debye_quadrature(n, x);
}

double debye_dp_impl(int n, double x) {
  if (n < 1) {
    mathgen_fail("The order for Debye function was ZERO!");
    return 0.0;
  }
  if (x < 0.0) {
    if (std::abs(x) > two_pi) {
      mathgen_fail("The argument is negative and less than 2Pi");
      return 0.0;
    }
    return debye_series(n, x);
  }
  if (n <= 4) return debye_fixed(debye_orders[n - 1], x);
  if (x > two_pi) {
    mathgen_fail("The argument was greater then 2Pi and the order >= 5!");
    return 0.0;
  }
  return debye_series(n, x);
}

}  // namespace

// ---- Bessel functions -----------------------------------------------------------

float bessj0(float x) {
  const float ax = std::abs(x);
  if (ax < 1.0e-5f) return 1.0f;
  if (ax < 8.0f) {
    const double y = static_cast<double>(x * x);
    return static_cast<float>(horner(j0_num, y) / horner(j0_den, y));
  }
  return bessel_asymptotic(ax, 0.7853982f, j0_p, j0_q);
}

float bessj1(float x) {
  const float ax = std::abs(x);
  if (ax < 1.0e-5f) return 0.0f;
  if (ax < 8.0f) {
    const double y = static_cast<double>(x * x);
    return static_cast<float>(static_cast<double>(x) * horner(j1_num, y) / horner(j1_den, y));
  }
  const float v = bessel_asymptotic(ax, 2.3561945f, j1_p, j1_q);
  return x < 0.0f ? -v : v;
}

float bessj(int n, float x) {
  if (n < 0) {  // J_{-n} = (-1)^n J_n
    const float v = bessj(-n, x);
    return (-n) % 2 == 1 ? -v : v;
  }
  if (n == 0) return bessj0(x);
  if (n == 1) return bessj1(x);
  if (x == 0.0f) return 0.0f;
  const float ax = std::abs(x);
  const float tox = 2.0f / ax;
  float ans;
  if (ax > static_cast<float>(n)) {
    // Upward recurrence is stable while the order stays below the argument.
    float bjm = bessj0(ax);
    float bj = bessj1(ax);
    for (int j = 1; j < n; ++j) {
      const float bjp = static_cast<float>(j) * tox * bj - bjm;
      bjm = bj;
      bj = bjp;
    }
    ans = bj;
  } else {
    // Miller's method: recur downward from an even order well above n with
    // arbitrary start values, rescaling before they overflow, and normalise
    // by J0 + 2 (J2 + J4 + ...) = 1.
    constexpr float big = 1.0e10f;
    constexpr float small = 1.0e-10f;
    const int m = 2 * ((n + static_cast<int>(std::sqrt(static_cast<float>(40 * n)))) / 2);
    bool even = false;
    float bjp = 0.0f, bj = 1.0f, sum = 0.0f;
    ans = 0.0f;
    for (int j = m; j > 0; --j) {
      const float bjm = static_cast<float>(j) * tox * bj - bjp;
      bjp = bj;
      bj = bjm;
      if (std::abs(bj) > big) {
        bj *= small;
        bjp *= small;
        ans *= small;
        sum *= small;
      }
      if (even) sum += bj;
      even = !even;
      if (j == n) ans = bjp;
    }
    sum = 2.0f * sum - bj;
    ans = ans / sum;
  }
  return (x < 0.0f && n % 2 == 1) ? -ans : ans;
}

// ---- Debye functions ---------------------------------------------------------------

double debye1(double x) { return debye_fixed(debye_orders[0], x); }
double debye2(double x) { return debye_fixed(debye_orders[1], x); }
double debye3(double x) { return debye_fixed(debye_orders[2], x); }
double debye4(double x) { return debye_fixed(debye_orders[3], x); }

double debyen(int n, double x) {
  init_err_mathgen();
  if (std::abs(x) > two_pi) {
    mathgen_fail("The absolute value of argument for DEBYEN was greater than 2PI ");
    return 0.0;
  }
  return debye_series(n, x);
}

double debye_dp(int n, double x) {
  init_err_mathgen();
  return debye_dp_impl(n, x);
}

float debye_sp(int n, float x) {
  init_err_mathgen();
  const double v = debye_dp_impl(n, static_cast<double>(x));
  if (v > 3.4028234663852886e38) {
    mathgen_fail("The value is greater than huge value for real case! in Debye Function");
    return 0.0f;
  }
  return static_cast<float>(v);
}

double cheval(int n, std::span<const double> a, double t) {
  if (static_cast<std::size_t>(n) + 1 > a.size()) n = static_cast<int>(a.size()) - 1;
  if (n < 0) return 0.0;
  if (std::abs(t) < 0.6) {
    const double tt = t + t;
    double u0 = 0.0, u1 = 0.0, u2 = 0.0;
    for (int i = n; i >= 0; --i) {
      u2 = u1;
      u1 = u0;
      u0 = tt * u1 - u2 + a[i];
    }
    return (u0 - u2) / 2.0;
  }
  // Near the ends Clenshaw's recurrence loses accuracy; Reinsch's form
  // carries the differences of successive terms instead.
  double d1 = 0.0, d2 = 0.0, u1 = 0.0, u2 = 0.0;
  if (t >= 0.6) {
    const double tt = 2.0 * ((t - 0.5) - 0.5);
    for (int i = n; i >= 0; --i) {
      d2 = d1;
      u2 = u1;
      d1 = tt * u2 + a[i] + d2;
      u1 = d1 + u2;
    }
    return (d1 + d2) / 2.0;
  }
  const double tt = 2.0 * ((t + 0.5) + 0.5);
  for (int i = n; i >= 0; --i) {
    d2 = d1;
    u2 = u1;
    d1 = tt * u2 + a[i] - d2;
    u1 = d1 - u2;
  }
  return (d1 - d2) / 2.0;
}

// ---- error function --------------------------------------------------------------

float erf(float x) {
  using namespace erf_coef;
  if (std::isnan(x)) return x;
  const float ax = std::abs(x);
  const float c = x * x;
  const double cd = static_cast<double>(c);
  const double axd = static_cast<double>(ax);
  if (ax <= 0.5f) {
    const double num = (((a[0] * cd + a[1]) * cd + a[2]) * cd + a[3]) * cd + 1.128379167095513;
    const double den = ((b[0] * cd + b[1]) * cd + b[2]) * cd + 1.0;
    return static_cast<float>(static_cast<double>(x) * num / den);
  }
  double v;
  if (ax <= 4.0f) {
    const double e = static_cast<double>(std::exp(-c));
    v = 1.0 - e * horner(p, axd) / horner(q, axd);
  } else if (ax < 5.8f) {
    const double f = 1.0 / cd;
    const double rf = (((r[0] * f + r[1]) * f + r[2]) * f + r[3]) * f + r[4];
    const double sf = (((s[0] * f + s[1]) * f + s[2]) * f + s[3]) * f + 1.0;
    const float bracket = static_cast<float>((0.564189612865448 - rf / (cd * sf)) / axd);
    v = 1.0 - static_cast<double>(std::exp(-c)) * static_cast<double>(bracket);
  } else {
    v = 1.0;
  }
  return static_cast<float>(x < 0.0f ? -v : v);
}

// ---- factorials -------------------------------------------------------------------

int32_t factorial(int n) {
  if (n > 12) return 0;  // 13! needs more than 31 bits
  int32_t f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

float factorial_sp(int n) {
  float f = 1.0f;
  for (int i = 2; i <= n; ++i) f *= static_cast<float>(i);
  return f;
}

double factorial_dp(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= static_cast<double>(i);
  return f;
}

}  // namespace vorx

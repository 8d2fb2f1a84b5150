// Special functions against independent evaluations written here: Bessel
// functions by their integral representation, Debye functions and the error
// function by Gauss-Legendre quadrature, the Chebyshev evaluator by the
// cosine form of the polynomials.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/special_functions.hpp"

namespace {

using namespace vorx;
using ld = long double;

// J_n(x) = (1/2pi) * integral over a full period of cos(n t - x sin t): the
// trapezoidal rule on a periodic analytic integrand converges geometrically.
// 256 points resolve orders and arguments up to about 100 to double precision.
double bessel_reference(int n, double x) {
  const int m = 256;
  double s = 0;
  for (int k = 0; k < m; ++k) {
    const double t = 2 * std::numbers::pi * k / m;
    s += std::cos(n * t - x * std::sin(t));
  }
  return s / m;
}

// 20-point Gauss-Legendre rule on [-1, 1], nodes by Newton's method on P_20.
struct gauss_legendre {
  static constexpr int order = 20;
  ld node[order], weight[order];
  gauss_legendre() {
    for (int i = 0; i < order; ++i) {
      ld x = std::cos(std::numbers::pi_v<ld> * (i + 0.75L) / (order + 0.5L));
      for (int it = 0; it < 100; ++it) {
        ld p0 = 1, p1 = x;
        for (int k = 2; k <= order; ++k) {
          const ld p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        const ld dp = order * (x * p1 - p0) / (x * x - 1);
        const ld dx = p1 / dp;
        x -= dx;
        if (std::abs(dx) < 1e-19L) {
          node[i] = x;
          weight[i] = 2 / ((1 - x * x) * dp * dp);
          break;
        }
      }
    }
  }
  // Composite rule over [a, b] in pieces of at most width h.
  template <class F>
  ld integrate(F f, ld a, ld b, ld h = 0.25L) const {
    const int pieces = std::max(1, static_cast<int>(std::ceil((b - a) / h)));
    const ld w = (b - a) / pieces;
    ld s = 0;
    for (int p = 0; p < pieces; ++p) {
      const ld mid = a + (p + 0.5L) * w;
      for (int i = 0; i < order; ++i) s += weight[i] * f(mid + 0.5L * w * node[i]);
    }
    return s * 0.5L * w;
  }
};
const gauss_legendre gl;

ld debye_reference(int n, ld x) {
  if (x == 0) return 1;
  auto f = [n](ld t) { return t == 0 ? (n == 1 ? 1.0L : 0.0L) : std::pow(t, n) / std::expm1(t); };
  // Beyond 60 the integrand is below 1e-20 of its peak.
  const ld upper = x < 0 ? x : std::min(x, 200.0L);
  const ld integral = x < 0 ? -gl.integrate(f, upper, 0) : gl.integrate(f, 0, upper);
  return n / std::pow(x, n) * integral;
}

ld erf_reference(ld x) {
  const ld i = gl.integrate([](ld t) { return std::exp(-t * t); }, 0, std::abs(x), 0.125L);
  return (x < 0 ? -2 : 2) * i / std::sqrt(std::numbers::pi_v<ld>);
}

TEST(Bessel, AgreesWithTheIntegralRepresentation) {
  struct range {
    int n;
    float lo, hi, tol;
  };
  // The rational forms below 8 hold to about 1e-8 before narrowing; above 8
  // the phase is reduced in single precision, which costs a few units of
  // 1e-7, and so do the recurrences in single precision.
  const range ranges[] = {{0, -8, 8, 6e-8f},   {1, -8, 8, 6e-8f},   {0, -40, 40, 4e-7f},
                          {1, -40, 40, 4e-7f},  {2, -30, 30, 4e-7f}, {3, -30, 30, 4e-7f},
                          {7, -30, 30, 4e-7f},  {20, -25, 25, 4e-7f}};
  for (const range& r : ranges) {
    double worst = 0;
    for (float x = r.lo; x <= r.hi; x += 0.0625f) {
      const float got = r.n == 0 ? bessj0(x) : (r.n == 1 ? bessj1(x) : bessj(r.n, x));
      const double err = std::abs(double(got) - double(bessel_reference(r.n, x)));
      worst = std::max(worst, err);
    }
    EXPECT_LT(worst, r.tol) << "order " << r.n;
    if (r.n <= 1) {
      EXPECT_EQ(bessj(r.n, 3.25f), r.n == 0 ? bessj0(3.25f) : bessj1(3.25f));
    }
  }
}

TEST(Bessel, EdgeCases) {
  EXPECT_EQ(bessj0(0.0f), 1.0f);
  EXPECT_EQ(bessj0(9.0e-6f), 1.0f);
  EXPECT_EQ(bessj1(9.0e-6f), 0.0f);
  EXPECT_EQ(bessj1(-10.0f), -bessj1(10.0f));
  EXPECT_EQ(bessj(3, -10.0f), -bessj(3, 10.0f));  // upward recurrence
  EXPECT_EQ(bessj(3, -2.0f), -bessj(3, 2.0f));    // downward recurrence
  EXPECT_EQ(bessj(4, -2.0f), bessj(4, 2.0f));
  EXPECT_EQ(bessj(2, 0.0f), 0.0f);
  EXPECT_EQ(bessj(-3, 2.0f), -bessj(3, 2.0f));
}

TEST(Debye, OrdersOneToFourAgreeWithQuadrature) {
  double (*const fixed[4])(double) = {debye1, debye2, debye3, debye4};
  // Across the small-argument series, the Chebyshev range, the exponential
  // sum (4 to 35.35) and the closed first term (to 708), then the limit.
  const double xs[] = {0.0, 1e-9, 4e-8, 5e-8, 0.01, 0.5, 1.0, 2.0, 3.3, 4.0, 4.0000001, 5.0,
                       7.5, 12.0, 20.0, 35.0, 35.5, 50.0, 100.0, 700.0, 800.0, 1e4};
  for (int n = 1; n <= 4; ++n)
    for (double x : xs) {
      const ld want = debye_reference(n, x);
      EXPECT_NEAR(fixed[n - 1](x) / want, 1.0L, 1e-14L) << "order " << n << " at " << x;
      EXPECT_NEAR(debye_dp(n, x) / want, 1.0L, 1e-14L) << "order " << n << " at " << x;
      EXPECT_FALSE(err_mathgen);
    }
  EXPECT_EQ(debye2(1.0e-9), ((1.0e-9 - 8) * 1.0e-9 + 24) / 24);
  EXPECT_EQ(debye4(1.0e300), 0.0);
  EXPECT_GT(debye1(1.0e300), 0.0);
  EXPECT_NEAR(debye1(4.0) / debye1(std::nextafter(4.0, 5.0)), 1.0, 1e-14);
}

TEST(Debye, SeriesOrdersAndNegativeArguments) {
  // Orders from 5 on, and negative arguments of every order, up to 2 pi in
  // magnitude: right to double precision also near 2 pi, where twelve terms
  // of the power series are far off (they make D5(6) negative).
  for (int n : {1, 2, 4, 5, 8, 20})
    for (double x : {-6.28, -6.0, -3.0, -1.0, -0.25, 0.3, 1.0, 1.5, 1.6, 2.0, 3.0, 5.0, 6.0, 6.28}) {
      if (x > 0 && n <= 4) continue;
      const ld want = debye_reference(n, x);
      EXPECT_NEAR(debye_dp(n, x) / want, 1.0L, 1e-14L) << "order " << n << " at " << x;
      EXPECT_NEAR(debyen(n, x) / want, 1.0L, 1e-14L) << "order " << n << " at " << x;
      EXPECT_NEAR(debye_sp(n, static_cast<float>(x)) / debye_reference(n, static_cast<float>(x)), 1.0L, 1.2e-7L)
          << "order " << n << " at " << x;
      EXPECT_FALSE(err_mathgen);
    }
  EXPECT_NEAR(debye_dp(2, -1.0), debye_dp(2, 1.0) + 2.0 / 3.0, 1e-15);
}

TEST(Debye, Failures) {
  struct fail_case {
    int n;
    double x;
    const char* mess;
  };
  const fail_case cases[] = {
      {0, 1.0, "The order for Debye function was ZERO!"},
      {-1, 1.0, "The order for Debye function was ZERO!"},
      {5, 7.0, "The argument was greater then 2Pi and the order >= 5!"},
      {2, -7.0, "The argument is negative and less than 2Pi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debye_dp(c.n, c.x), 0.0);
    EXPECT_TRUE(err_mathgen);
    EXPECT_EQ(err_mathgen_mess, c.mess);
    EXPECT_EQ(debye_sp(c.n, static_cast<float>(c.x)), 0.0f);
    EXPECT_EQ(err_mathgen_mess, c.mess);
  }
  EXPECT_EQ(debyen(3, 6.5), 0.0);
  EXPECT_EQ(err_mathgen_mess, "The absolute value of argument for DEBYEN was greater than 2PI ");
  // debye1 .. debye4 only set the pair.
  init_err_mathgen();
  EXPECT_EQ(debye3(-1.0), 0.0);
  EXPECT_EQ(err_mathgen_mess, "DEBYE3 doesn't work with negative Argument");
  EXPECT_EQ(debye3(1.0) > 0.0, true);
  EXPECT_TRUE(err_mathgen);
  EXPECT_GT(debye_dp(3, 1.0), 0.0);
  EXPECT_FALSE(err_mathgen);
}

TEST(Debye, TablesMatchThePublishedLeadingValues) {
  EXPECT_EQ(adeb1[0], 2.400659719038141);
  EXPECT_EQ(adeb1[1], 0.19372130421893602);
  EXPECT_EQ(adeb4[0], 2.7818694150205237);
  EXPECT_EQ(adeb4[1], 0.37497678352689284);
  for (const double* t : {adeb1, adeb2, adeb3, adeb4}) EXPECT_LT(std::abs(t[18]), 1e-19);
  EXPECT_EQ(b2k[0], 1.0 / 6.0);
  EXPECT_EQ(b2k[5], -691.0 / 2730.0);
  EXPECT_EQ(b2k[11], -236364091.0 / 2730.0);
}

TEST(Cheval, MatchesTheCosineFormInAllThreeRanges) {
  const std::vector<double> a = {0.7, -0.3, 0.25, 0.125, -0.0625, 0.01};
  for (double t = -1.0; t <= 1.0; t += 1.0 / 64) {
    ld want = a[0] / 2;
    for (std::size_t k = 1; k < a.size(); ++k) want += a[k] * std::cos(k * std::acos(static_cast<ld>(t)));
    EXPECT_NEAR(cheval(5, a, t), want, 1e-15L) << t;
  }
  EXPECT_NEAR(cheval(2, a, 0.9), 0.35 - 0.3 * 0.9 + 0.25 * (2 * 0.81 - 1), 1e-15);
  EXPECT_EQ(cheval(99, a, 0.3), cheval(5, a, 0.3));  // n cut to the table
}

TEST(Erf, AgreesWithQuadratureToFiveEMinusEight) {
  // The reference accumulates the integral step by step along the grid
  // 0, 1/1024, ..., 6 (exact in both precisions), one rule per step.
  double worst = 0;
  float at = 0;
  const ld step = 1.0L / 1024;
  ld integral = 0;
  for (int k = 0; k <= 6 * 1024; ++k) {
    if (k > 0) integral += gl.integrate([](ld t) { return std::exp(-t * t); }, (k - 1) * step, k * step, step);
    const ld want = 2 * integral / std::sqrt(std::numbers::pi_v<ld>);
    const float x = static_cast<float>(k * step);
    for (const float sx : {x, -x}) {
      const double err = std::abs(double(vorx::erf(sx)) - double(sx < 0 ? -want : want));
      if (err > worst) {
        worst = err;
        at = sx;
      }
    }
  }
  EXPECT_LT(worst, 5e-8) << "at " << at;
  EXPECT_EQ(vorx::erf(5.8f), 1.0f);
  EXPECT_EQ(vorx::erf(-6.0f), -1.0f);
  EXPECT_EQ(vorx::erf(0.0f), 0.0f);
  // The ends of the first two ranges.
  EXPECT_NEAR(vorx::erf(0.5f), erf_reference(0.5L), 3e-8);
  EXPECT_NEAR(vorx::erf(4.0f), erf_reference(4.0L), 3e-8);
  EXPECT_TRUE(std::isnan(vorx::erf(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Factorial, LimitsOfEachType) {
  EXPECT_EQ(factorial(12), 479001600);
  EXPECT_EQ(factorial(13), 0);
  EXPECT_EQ(factorial(0), 1);
  EXPECT_EQ(factorial(-3), 1);
  EXPECT_EQ(factorial_sp(-3), 1.0f);
  EXPECT_EQ(factorial_sp(10), 3628800.0f);
  EXPECT_TRUE(std::isfinite(factorial_sp(34)));
  EXPECT_TRUE(std::isinf(factorial_sp(35)));
  EXPECT_TRUE(std::isfinite(factorial_dp(170)));
  EXPECT_TRUE(std::isinf(factorial_dp(171)));
  EXPECT_EQ(factorial_dp(20), 2432902008176640000.0);
}

}  // namespace

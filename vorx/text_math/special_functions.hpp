// vorx/text_math/special_functions.hpp: special functions of the general
// mathematics (math_general.hpp): Bessel functions of the first kind of
// integer order (the rational and asymptotic approximations published with
// the Numerical Recipes routines, absolute error about 1e-8 before
// narrowing), Debye functions of any positive order (MISCFUN, ACM TOMS 757,
// for orders 1 to 4; the power series below 2 pi otherwise), the error
// function (rational approximations in three ranges, 4-byte result),
// factorials, and the Chebyshev-series evaluator the Debye functions use.
//
// The Debye procedures report through err_mathgen / err_mathgen_mess
// (math_general.hpp) and return 0 on failure; everything else reports
// nothing.
#ifndef VORX_TEXT_MATH_SPECIAL_FUNCTIONS_HPP
#define VORX_TEXT_MATH_SPECIAL_FUNCTIONS_HPP

#include <cstdint>
#include <span>

namespace vorx {

// Chebyshev coefficients of D_n(x) + c_n x on 0 <= x <= 4 (c_n = 1/4, 1/3,
// 3/8, 2/5), in t = x^2/8 - 1, index 0 to 18. Generated from MISCFUN's tables
// by tools/gen_debye_tables.py.
extern const double adeb1[19];
extern const double adeb2[19];
extern const double adeb3[19];
extern const double adeb4[19];
// Bernoulli numbers B2, B4, ..., B24.
extern const double b2k[12];

// Coefficients of erf, named as published (a1..a5, b1..b3, p1..p8, q1..q8,
// r1..r5, s1..s4 at indices 0..).
namespace erf_coef {
extern const double a[5];
extern const double b[3];
extern const double p[8];
extern const double q[8];
extern const double r[5];
extern const double s[4];
}  // namespace erf_coef

// J0, J1 and Jn of a 4-byte argument. bessj takes n = 0 and 1 from bessj0
// and bessj1, recurs upward from them when |x| > n and downward (Miller)
// otherwise. A negative order gives (-1)^n J_|n|.
float bessj0(float x);
float bessj1(float x);
float bessj(int n, float x);

// D_n(x) = (n / x^n) * integral from 0 to x of t^n / (e^t - 1) dt.
// debye_dp: n >= 1; orders 1 to 4 at any x >= 0, order 5 and above for
// x <= 2 pi, negative x down to -2 pi. Clears the error pair first.
double debye_dp(int n, double x);
// The same on the widened argument, narrowed to 4 bytes.
float debye_sp(int n, float x);
// Orders 1 to 4 for x >= 0 (Chebyshev series up to 4, asymptotic form with
// exponential corrections above). They set the error pair on a negative x
// but do not clear it.
double debye1(double x);
double debye2(double x);
double debye3(double x);
double debye4(double x);
// The power series in x through B24, for |x| <= 2 pi. Clears the error pair.
double debyen(int n, double x);

// a(0)/2 + sum for k = 1..n of a(k) T_k(t); Clenshaw's recurrence for
// |t| < 0.6, Reinsch's form nearer the ends. n is cut to the size of a.
double cheval(int n, std::span<const double> a, double t);

// The error function of a 4-byte argument, computed in 8 bytes; exactly 1
// (-1) from 5.8 (-5.8) on.
float erf(float x);

// n! for n >= 0; 1 for n <= 0. factorial gives 0 above 12, where the 4-byte
// integer cannot hold it; the real members overflow to infinity instead
// (from 35 and 171).
int32_t factorial(int n);
float factorial_sp(int n);
double factorial_dp(int n);

}  // namespace vorx

#endif

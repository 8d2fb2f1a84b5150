// vorx/text_math/vector_math.hpp: e^x, sine and cosine of eight
// single-precision arguments at a time, for the loops that take one per
// pixel or per atom and reflection. Each value is worked out in double
// precision and rounded to single once, so it is the correctly rounded
// result in all but the rarest cases: the same value the C library's expf,
// sinf and cosf give, to their last bit nearly always and within one unit
// of the last place otherwise.
//
// The types are GCC vector extensions: a loop written with them compiles to
// whatever vector unit its function is built for, so the callers put the
// loop in a function with target_clones and the program still runs on any
// x86-64. Everything here is inline and meant to be inlined into such a
// loop; nothing depends on contraction or reassociation (the arithmetic is
// spelled out in the order it is to be done).
#ifndef VORX_TEXT_MATH_VECTOR_MATH_HPP
#define VORX_TEXT_MATH_VECTOR_MATH_HPP

#include <bit>
#include <cstdint>
#include <cstring>

// The vectors pass by value between functions that are always inlined, so
// the calling convention of a wide vector never shows at a real call; GCC
// notes the convention all the same, so the targets that include this
// header build with -Wno-psabi.

namespace vorx::simd {

inline constexpr int lanes = 8;
using vf8 = float __attribute__((vector_size(32)));
using vi8 = int32_t __attribute__((vector_size(32)));
using vd8 = double __attribute__((vector_size(64)));
using vl8 = int64_t __attribute__((vector_size(64)));

[[gnu::always_inline]] inline vf8 load(const float* p) {
  vf8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store(float* p, vf8 v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline vf8 splat(float x) { return vf8{} + x; }
[[gnu::always_inline]] inline vd8 splat(double x) { return vd8{} + x; }
[[gnu::always_inline]] inline vd8 widen(vf8 v) { return __builtin_convertvector(v, vd8); }
[[gnu::always_inline]] inline vf8 narrow(vd8 v) { return __builtin_convertvector(v, vf8); }

// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer
// (to nearest, the mode the program runs in) and leaves that integer in the
// low bits of the sum.
inline constexpr double round_magic = 0x1.8p52;

// e^x of doubles that come from floats, rounded to float by the caller:
// x = n ln 2 + r, |r| <= ln 2 / 2, e^r by its Taylor series to r^12
// (truncation below 2e-16 relative), times 2^n built in the exponent bits.
// Arguments are clamped to [-160, 100], where the float result is already
// 0 or infinity; a NaN stays NaN.
[[gnu::always_inline]] inline vd8 exp_d(vd8 x) {
  const vd8 lo = splat(-160.0), hi = splat(100.0);
  vd8 xc = x < lo ? lo : x;
  xc = xc > hi ? hi : xc;
  const vd8 k = xc * 1.4426950408889634 + round_magic;
  const vd8 n = k - round_magic;
  // ln 2 in two parts; the first has 32 significant bits, so n times it is exact.
  const vd8 r = (xc - n * 0x1.62e42fefp-1) - n * 0x1.473de6af278edp-34;
  vd8 p = splat(1.0 / 479001600.0);
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const vl8 bits = ((std::bit_cast<vl8>(k) + 1023) << 52);
  const vd8 result = p * std::bit_cast<vd8>(bits);
  return x != x ? x : result;
}

// e^x of eight floats.
[[gnu::always_inline]] inline vf8 exp8(vf8 x) { return narrow(exp_d(widen(x))); }

// Arguments up to this magnitude reduce exactly below; callers take the C
// library for a vector that holds a larger one (or a NaN or infinity).
inline constexpr float trig_reduce_limit = 1.0e5f;

// True when every lane of x lies within the reduction's range.
[[gnu::always_inline]] inline bool trig_in_range(vf8 x) {
  const vi8 ok = (x <= trig_reduce_limit) & (x >= -trig_reduce_limit);
  for (int i = 0; i < lanes; ++i)
    if (!ok[i]) return false;
  return true;
}

// Sine and cosine of doubles that come from floats of magnitude at most
// trig_reduce_limit: x = n pi/2 + r with pi/2 in three parts (the first two
// of 33 bits, so the products with n are exact), |r| <= pi/4, sin r and
// cos r by their Taylor series to r^15 and r^16 (truncation below 1e-16),
// then the quadrant of n. With WithSine false only the cosine is formed.
template <bool WithSine>
[[gnu::always_inline]] inline void sincos_d(vd8 x, vd8& s, vd8& c) {
  const vd8 k = x * 0.6366197723675814 + round_magic;
  const vd8 n = k - round_magic;
  const vd8 r = ((x - n * 0x1.921fb544p+0) - n * 0x1.0b4611a6p-34) - n * 0x1.3198a2e037073p-69;
  const vd8 r2 = r * r;
  vd8 ps = splat(1.0 / 1307674368000.0);
  ps = -ps * r2 + 1.0 / 6227020800.0;
  ps = ps * r2 - 1.0 / 39916800.0;
  ps = ps * r2 + 1.0 / 362880.0;
  ps = ps * r2 - 1.0 / 5040.0;
  ps = ps * r2 + 1.0 / 120.0;
  ps = ps * r2 - 1.0 / 6.0;
  const vd8 sin_r = r + (r * r2) * ps;
  vd8 pc = splat(1.0 / 20922789888000.0);
  pc = pc * r2 - 1.0 / 87178291200.0;
  pc = pc * r2 + 1.0 / 479001600.0;
  pc = pc * r2 - 1.0 / 3628800.0;
  pc = pc * r2 + 1.0 / 40320.0;
  pc = pc * r2 - 1.0 / 720.0;
  pc = pc * r2 + 1.0 / 24.0;
  const vd8 cos_r = (1.0 - 0.5 * r2) + (r2 * r2) * pc;
  // Quadrant q = n mod 4 from the low bits of the rounded sum.
  const vl8 q = std::bit_cast<vl8>(k) & 3;
  const vl8 swap = (q & 1) != 0;
  const vd8 cos_mag = swap ? sin_r : cos_r;
  c = ((q + 1) & 2) != 0 ? -cos_mag : cos_mag;
  if constexpr (WithSine) {
    const vd8 sin_mag = swap ? cos_r : sin_r;
    s = (q & 2) != 0 ? -sin_mag : sin_mag;
  }
}

}  // namespace vorx::simd

#endif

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
#include <type_traits>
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
using vd4 = double __attribute__((vector_size(32)));
using vl4 = int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline vf8 load(const float* p) {
  vf8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store(float* p, vf8 v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline vf8 splat(float x) { return vf8{} + x; }
[[gnu::always_inline]] inline vd8 splat(double x) { return vd8{} + x; }
template <class VD>
[[gnu::always_inline]] inline VD splat_as(double x) { return VD{} + x; }
[[gnu::always_inline]] inline vd8 widen(vf8 v) { return __builtin_convertvector(v, vd8); }
[[gnu::always_inline]] inline vf8 narrow(vd8 v) { return __builtin_convertvector(v, vf8); }

// The integer lanes of a vector of doubles (the type of its comparisons).
template <class VD>
using mask_of = std::conditional_t<sizeof(VD) == sizeof(vd8), vl8, vl4>;

// Lanes of a where mask is set (all ones), of b where it is clear, and a
// with its sign flipped where mask is set, spelled in bits.
template <class VD, class VL = mask_of<VD>>
[[gnu::always_inline]] inline VD select(VL mask, VD a, VD b) {
  return std::bit_cast<VD>((std::bit_cast<VL>(a) & mask) | (std::bit_cast<VL>(b) & ~mask));
}
template <class VD, class VL = mask_of<VD>>
[[gnu::always_inline]] inline VD negate_where(VL mask, VD a) {
  return std::bit_cast<VD>(std::bit_cast<VL>(a) ^ (mask & (VL{} + INT64_MIN)));
}

// The two halves of eight doubles, and eight doubles from two halves. The
// eight-lane functions below work a half at a time: on a unit of four
// doubles GCC would otherwise split each conditional into lane-by-lane
// branches and spill the many live values of the polynomials.
[[gnu::always_inline]] inline vd4 low_half(vd8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
[[gnu::always_inline]] inline vd4 high_half(vd8 v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
[[gnu::always_inline]] inline vd8 join(vd4 lo, vd4 hi) { return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); }

// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer
// (to nearest, the mode the program runs in) and leaves that integer in the
// low bits of the sum.
inline constexpr double round_magic = 0x1.8p52;

// e^x of doubles that come from floats, rounded to float by the caller:
// x = n ln 2 + r, |r| <= ln 2 / 2, e^r by its Taylor series to r^12
// (truncation below 2e-16 relative), times 2^n built in the exponent bits.
// Arguments are clamped to [-160, 100], where the float result is already
// 0 or infinity; a NaN stays NaN.
template <class VD>
[[gnu::always_inline]] inline VD exp_lanes(VD x) {
  using VL = mask_of<VD>;
  const VD lo = splat_as<VD>(-160.0), hi = splat_as<VD>(100.0);
  VD xc = select(x < lo, lo, x);
  xc = select(xc > hi, hi, xc);
  const VD k = xc * 1.4426950408889634 + round_magic;
  const VD n = k - round_magic;
  // ln 2 in two parts; the first has 32 significant bits, so n times it is exact.
  const VD r = (xc - n * 0x1.62e42fefp-1) - n * 0x1.473de6af278edp-34;
  VD p = splat_as<VD>(1.0 / 479001600.0);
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
  const VL bits = ((std::bit_cast<VL>(k) + 1023) << 52);
  const VD result = p * std::bit_cast<VD>(bits);
  return select(x != x, x, result);
}

[[gnu::always_inline]] inline vd8 exp_d(vd8 x) { return join(exp_lanes(low_half(x)), exp_lanes(high_half(x))); }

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
template <bool WithSine, class VD>
[[gnu::always_inline]] inline void sincos_lanes(VD x, VD& s, VD& c) {
  using VL = mask_of<VD>;
  const VD k = x * 0.6366197723675814 + round_magic;
  const VD n = k - round_magic;
  const VD r = ((x - n * 0x1.921fb544p+0) - n * 0x1.0b4611a6p-34) - n * 0x1.3198a2e037073p-69;
  const VD r2 = r * r;
  VD ps = splat_as<VD>(1.0 / 1307674368000.0);
  ps = -ps * r2 + 1.0 / 6227020800.0;
  ps = ps * r2 - 1.0 / 39916800.0;
  ps = ps * r2 + 1.0 / 362880.0;
  ps = ps * r2 - 1.0 / 5040.0;
  ps = ps * r2 + 1.0 / 120.0;
  ps = ps * r2 - 1.0 / 6.0;
  const VD sin_r = r + (r * r2) * ps;
  VD pc = splat_as<VD>(1.0 / 20922789888000.0);
  pc = pc * r2 - 1.0 / 87178291200.0;
  pc = pc * r2 + 1.0 / 479001600.0;
  pc = pc * r2 - 1.0 / 3628800.0;
  pc = pc * r2 + 1.0 / 40320.0;
  pc = pc * r2 - 1.0 / 720.0;
  pc = pc * r2 + 1.0 / 24.0;
  const VD cos_r = (1.0 - 0.5 * r2) + (r2 * r2) * pc;
  // Quadrant q = n mod 4 from the low bits of the rounded sum.
  const VL q = std::bit_cast<VL>(k) & 3;
  const VL swap = (q & 1) != 0;
  c = negate_where(((q + 1) & 2) != 0, select(swap, sin_r, cos_r));
  if constexpr (WithSine) s = negate_where((q & 2) != 0, select(swap, cos_r, sin_r));
}

template <bool WithSine>
[[gnu::always_inline]] inline void sincos_d(vd8 x, vd8& s, vd8& c) {
  vd4 s0{}, c0, s1{}, c1;
  sincos_lanes<WithSine>(low_half(x), s0, c0);
  sincos_lanes<WithSine>(high_half(x), s1, c1);
  c = join(c0, c1);
  if constexpr (WithSine) s = join(s0, s1);
}

// atan2(y, x) in radians of finite doubles (callers take the C library
// for a NaN or an infinity): t = min(|x|, |y|) / max(|x|, |y|) in [0, 1],
// beyond tan(pi/8) taken to u = (t - 1) / (t + 1) about pi/4, atan u =
// u + u z P(z), z = u^2 <= tan^2(pi/8), P a near-minimax polynomial of
// degree 9 (interpolated at Chebyshev nodes, 1.5e-16 relative to atan),
// then the octant: pi/2 - a where |y| > |x|, pi - a where x is negative,
// the sign of y. Zeros as the C library has them: atan2(+-0, +0) = +-0,
// atan2(+-0, -0) = +-pi. Rounded to float, the correctly rounded value in
// all but about one case in 10^8, on every path that runs it.
template <class VD>
[[gnu::always_inline]] inline VD atan2_lanes(VD y, VD x) {
  using VL = mask_of<VD>;
  const VL sign_bit = VL{} + INT64_MIN;
  const VD ax = std::bit_cast<VD>(std::bit_cast<VL>(x) & ~sign_bit);
  const VD ay = std::bit_cast<VD>(std::bit_cast<VL>(y) & ~sign_bit);
  const VL steep = ay > ax;
  const VD num = select(steep, ax, ay), den = select(steep, ay, ax);
  // (Both zero: the angle of the axis, 0 before the octant.)
  const VD t = select(den == 0.0, VD{}, num / select(den == 0.0, splat_as<VD>(1.0), den));
  const VL far = t > 0.41421356237309503;
  const VD u = select(far, (t - 1.0) / (t + 1.0), t);
  const VD z = u * u;
  VD p = splat_as<VD>(0.02275052699336167);
  p = p * z - 0.04483334622272886;
  p = p * z + 0.05736332165907643;
  p = p * z - 0.06649613695291669;
  p = p * z + 0.0769105515839315;
  p = p * z - 0.09090852557176049;
  p = p * z + 0.11111109636534361;
  p = p * z - 0.1428571426609662;
  p = p * z + 0.19999999999898407;
  p = p * z - 0.3333333333333325;
  VD a = u + (u * z) * p;
  a = select(far, 0.7853981633974483 + a, a);
  a = select(steep, 1.5707963267948966 - a, a);
  a = select((std::bit_cast<VL>(x) & sign_bit) != 0, 3.141592653589793 - a, a);
  return std::bit_cast<VD>(std::bit_cast<VL>(a) | (std::bit_cast<VL>(y) & sign_bit));
}

}  // namespace vorx::simd

#endif

// peaks/rounding.hpp: nint of single-precision values, inline. The pixel
// loops round once or more per pixel, and std::lround is a library call.
#ifndef TESSARYNE_PEAKS_ROUNDING_HPP
#define TESSARYNE_PEAKS_ROUNDING_HPP

#include <cmath>
#include <cstdint>

namespace tessaryne {

// Nearest integer, halves away from zero. In double, v +- 0.5 is exact for
// every float, so the truncation rounds correctly (v + 0.5f in float would
// turn 0.49999997 into 1). Values beyond the 32-bit range saturate, and a
// value that is not a number gives 0.
inline int32_t nint_sp(float v) {
  const double d = static_cast<double>(v);
  if (!(d > -2147483648.5 && d < 2147483647.5)) return std::isnan(d) ? 0 : (d < 0 ? INT32_MIN : INT32_MAX);
  return static_cast<int32_t>(d >= 0 ? d + 0.5 : d - 0.5);
}

// The same for a double: v +- 0.5 rounds only when the fraction of v lies
// within half a unit of its last place of one half.
inline int32_t nint_dp(double v) {
  if (!(v > -2147483648.5 && v < 2147483647.5)) return std::isnan(v) ? 0 : (v < 0 ? INT32_MIN : INT32_MAX);
  return static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

}  // namespace tessaryne

#endif

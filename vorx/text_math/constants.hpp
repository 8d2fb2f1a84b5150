// vorx/text_math/constants.hpp: pi and the factors between degrees and
// radians, in double precision; every layer takes them from here. A float
// step narrows them once (static_cast<float>(vorx::pi) is 3.14159265f).
#ifndef VORX_TEXT_MATH_CONSTANTS_HPP
#define VORX_TEXT_MATH_CONSTANTS_HPP

#include <numbers>

namespace vorx {

inline constexpr double pi = std::numbers::pi;                // 3.141592653589793
inline constexpr double two_pi = 2.0 * std::numbers::pi;      // 6.283185307179586
inline constexpr double half_pi = 0.5 * std::numbers::pi;     // 1.5707963267948966
inline constexpr double to_rad = std::numbers::pi / 180.0;    // 0.017453292519943295
inline constexpr double to_deg = 180.0 / std::numbers::pi;    // 57.29577951308232

}  // namespace vorx

#endif

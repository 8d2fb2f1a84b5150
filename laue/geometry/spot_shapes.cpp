// Two-dimensional spot-shape functions and the grid of scattering-vector
// directions of a reflection list. Kept for profile fitting and spot
// prediction; they read nothing but their arguments.
#include <cmath>

#include "laue/geometry/laue_image.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {
// Narrowed to float so that the expressions using them stay in single precision.
constexpr float two_pi_sp = static_cast<float>(vorx::two_pi);
constexpr float pi_sp = static_cast<float>(vorx::pi);
}  // namespace

float gaussian_2d(const std::array<float, 2>& point, const std::array<float, 2>& centre,
                  const std::array<float, 3>& shape) {
  const float dx = point[0] - centre[0], dz = point[1] - centre[1];
  const float s1 = shape[0], s2 = shape[1], s3 = shape[2];
  const float det = s1 * s2 - s3 * s3;
  // Shape {4, 1, 2} gives det 0 and rho 1, so both divisors of the return line would vanish.
  if (std::fabs(det) < 1.0e-8f) return 0.0f;  // degenerate: no density
  const float rho = s3 / std::sqrt(s1 * s2);
  const float q = (dx / s1) * (dx / s1) + (dz / s2) * (dz / s2) - 2.0f * rho * dx * dz / (s1 * s2);
  return std::exp(-q / (2.0f * (1.0f - rho * rho))) / (two_pi_sp * std::sqrt(std::fabs(det)));
}

// An elliptical Gaussian of unit integral that falls to 1/shape[3] of its peak on the ellipse q =
// 1. With shape[3] = 2, a and b are half-widths at half height; at angle 0, a lies along the
// second coordinate and b along the first.
float gaussian_2da(const std::array<float, 2>& point, const std::array<float, 2>& centre,
                   const std::array<float, 4>& shape) {
  const float dx = point[0] - centre[0], dz = point[1] - centre[1];
  const float a = shape[0], b = shape[1];
  const float g = std::log(shape[3]);
  const float norm = g / (pi_sp * a * b);
  // Negated so that a NaN norm also returns 0; shape[3] of 1 or less, with a and b positive, ends
  // here too.
  if (!(norm >= 1.0e-8f)) return 0.0f;
  const float s = vorx::sind_sp(shape[2]), c = vorx::cosd_sp(shape[2]);
  const float ia2 = 1.0f / (a * a), ib2 = 1.0f / (b * b);
  const float q = (s * s * ia2 + c * c * ib2) * dx * dx + 2.0f * s * c * (ia2 - ib2) * dx * dz +
                  (s * s * ib2 + c * c * ia2) * dz * dz;
  return norm * std::exp(-g * q);
}

// Not normalised: the value is 1 where dx = -p[3] and dz = -p[4]. The divisors of u and v change
// linearly with the offset from the centre, which makes the spot asymmetric.
float ren_moffat(float x, float z, const std::array<float, 13>& p) {
  const float dx = x - p[0], dz = z - p[1];
  // The azimuth of the spot centre, plus an extra turn.
  const float phi = vorx::atan2d_sp(p[1], p[0]) + p[2];
  const float c = vorx::cosd_sp(phi), s = vorx::sind_sp(phi);
  const float u = (c * (dx + p[3]) + s * (dz + p[4])) / (p[5] + p[6] * dx + p[7] * dz);
  const float v = (c * (dz + p[4]) - s * (dx + p[3])) / (p[8] + p[9] * dx + p[10] * dz);
  // Squaring first keeps the base of pow non-negative, so fractional exponents work; exponents of
  // 1 give a plain Gaussian.
  return std::exp(-(std::pow(u * u, p[11]) + std::pow(v * v, p[12])));
}

void set_angular_matrix(const laue_ref_list_type& list, float step, logical_matrix& matrix,
                        std::optional<float> offset1, std::optional<float> offset2) {
  std::fill(matrix.cells.begin(), matrix.cells.end(), uint8_t{0});
  // One offset without the other is ignored.
  const bool shifted = offset1 && offset2;
  const float o1 = shifted ? *offset1 : 0.0f, o2 = shifted ? *offset2 : 0.0f;
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(list.count, 0)), list.reflections.size());
  for (std::size_t k = 0; k < n; ++k) {
    const laue_ref_type& r = list.reflections[k];
    float a = o1 + r.s_theta, b = o2 + r.s_phi;
    // Folded about 180: 190 becomes 170, which at step 0.5 is row 340.
    if (a >= 180.0f) a = 360.0f - a;
    if (b >= 360.0f) b = b - 360.0f;
    // Rounded in double: a cell number that does not fit an integer is off
    // the matrix anyway.
    const double fi = std::round(static_cast<double>(a / step)), fj = std::round(static_cast<double>(b / step));
    // Cells count from 1. The negated test also drops NaN, as from 0 / 0 when step is zero.
    if (!(fi >= 1.0 && fi <= matrix.n1 && fj >= 1.0 && fj <= matrix.n2)) continue;
    matrix.set(static_cast<int32_t>(fi), static_cast<int32_t>(fj), true);
  }
}

}  // namespace tessaryne

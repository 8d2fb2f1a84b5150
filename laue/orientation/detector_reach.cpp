// laue/orientation/detector_reach.cpp: the cone and the share of the
// directions of scattering that reach a detector.
#include "laue/orientation/detector_reach.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "vorx/text_math/constants.hpp"

namespace tessaryne {

detector_cone cone_of(const laue_diffractometer_type& ld) {
  constexpr int32_t side = 33;
  if (laue_spot_setup(ld).kind == laue_spot_setup::detector::other) return {};
  std::vector<vorx::vec3f> dirs;
  dirs.reserve(static_cast<std::size_t>(side) * side);
  vorx::vec3f sum{};
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const float px = 1.0f + static_cast<float>(ld.np_h - 1) * static_cast<float>(i) / (side - 1);
      const float pz = 1.0f + static_cast<float>(ld.np_v - 1) * static_cast<float>(j) / (side - 1);
      float x = 0.0f, z = 0.0f;
      pix_to_mil(ld, px, pz, x, z);
      // The edges themselves, whether or not the area's test takes them in.
      float gamma = 0.0f, nu = 0.0f;
      get_gam_nu_from_xz(ld, x, z, gamma, nu, nullptr, true);
      vorx::vec3f dir{};
      get_reciprocal_vector_from_scattered_wavevector(scattered_direction(gamma, nu), dir);
      if (!(vorx::dot(dir, dir) > 0.5f)) return {};
      dirs.push_back(dir);
      sum = sum + dir;
    }
  const float len = std::sqrt(vorx::dot(sum, sum));
  if (!(len > 0.0f)) return {};
  detector_cone c;
  c.axis = sum / len;
  const auto angle = [](const vorx::vec3f& a, const vorx::vec3f& b) {
    const vorx::vec3f x = vorx::cross_product(a, b);
    return std::atan2(std::sqrt(vorx::dot(x, x)), vorx::dot(a, b));
  };
  float widest = 0.0f, step = 0.0f;
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; j < side; ++j) {
      const vorx::vec3f& d = dirs[static_cast<std::size_t>(i * side + j)];
      widest = std::max(widest, angle(c.axis, d));
      if (i + 1 < side) step = std::max(step, angle(d, dirs[static_cast<std::size_t>((i + 1) * side + j)]));
      if (j + 1 < side) step = std::max(step, angle(d, dirs[static_cast<std::size_t>(i * side + j + 1)]));
    }
  const float half = widest + 3.0f * step + 0.01f;
  c.cos_half = half < static_cast<float>(vorx::pi) ? std::cos(half) : -1.0f;
  return c;
}

// The share of all directions of scattering whose spots land on the
// detector: those of an even spread of directions over the sphere.
double detector_share(const laue_diffractometer_type& ld) {
  constexpr int32_t directions = 4096;
  const laue_spot_setup setup(ld);
  int32_t on = 0;
  for (int32_t i = 0; i < directions; ++i) {
    // A spiral over the sphere, even in its z and by the golden angle about it.
    const double z = 1.0 - 2.0 * (i + 0.5) / directions, r = std::sqrt(1.0 - z * z);
    const double turn = 2.399963229728653 * i;
    const vorx::vec3f q{{static_cast<float>(r * std::cos(turn)), static_cast<float>(r * std::sin(turn)), static_cast<float>(z)}};
    if (!(q[1] < 0.0f)) continue;
    float x = 0.0f, zd = 0.0f;
    if (calc_laue_xz_position_kf(setup, vorx::vec3f{{0.0f, 1.0f, 0.0f}} - (2.0f * q[1]) * q, x, zd)) ++on;
  }
  return static_cast<double>(on) / directions;
}

}  // namespace tessaryne

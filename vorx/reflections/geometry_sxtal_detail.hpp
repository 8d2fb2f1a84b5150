// vorx/reflections/geometry_sxtal_detail.hpp: helpers shared by the sources
// of vorx_geometry_sxtal; not part of its interface.
#ifndef VORX_REFLECTIONS_GEOMETRY_SXTAL_DETAIL_HPP
#define VORX_REFLECTIONS_GEOMETRY_SXTAL_DETAIL_HPP

#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace vorx::sxtal_detail {

// x - 360 trunc((x + 180 s) / 360) with s the sign of x (+1 for 0): the open
// interval (-180, 180) is unchanged, 180 and -180 are exchanged.
inline float symmetric_reduce(float x) {
  const float s = x < 0.0f ? -1.0f : 1.0f;
  return x - 360.0f * std::trunc((x + 180.0f * s) / 360.0f);
}

// The scattering vector of length dstar of a reflection lying in the
// horizontal plane at the angle w - theta.
inline vec3f horizontal_vector(float dstar, float theta, float w) {
  const vec3f s{{dstar * cosd_sp(theta), -dstar * sind_sp(theta), 0.0f}};
  return matrix_rz(w, "D") * s;
}

}  // namespace vorx::sxtal_detail

#endif

// vorx/reflections/geometry_sxtal_detail.hpp: helpers shared by the sources
// of vorx_geometry_sxtal; not part of its interface.
#ifndef VORX_REFLECTIONS_GEOMETRY_SXTAL_DETAIL_HPP
#define VORX_REFLECTIONS_GEOMETRY_SXTAL_DETAIL_HPP

#include <cmath>

namespace vorx::sxtal_detail {

// x - 360 trunc((x + 180 s) / 360) with s the sign of x (+1 for 0): the open
// interval (-180, 180) is unchanged, 180 and -180 are exchanged.
inline float symmetric_reduce(float x) {
  const float s = x < 0.0f ? -1.0f : 1.0f;
  return x - 360.0f * std::trunc((x + 180.0f * s) / 360.0f);
}

}  // namespace vorx::sxtal_detail

#endif

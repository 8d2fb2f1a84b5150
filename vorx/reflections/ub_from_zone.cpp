// UB from a zone axis and one reflection: the zone axis is set vertical, so
// the reflections of the zone lie in the horizontal plane; the given
// reflection fixes the direction at its omega, the shortest other reflection
// of the zone fixes the sense of rotation.
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/geometry_sxtal_detail.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

void get_ub_from_uvw_hkl_omega(float wave, const cell_type& cell, zone_axis_type& zone, const vec3f& h, float omega,
                               mat3f& ub, bool& ok, std::string& message) {
  ok = true;
  message = " ";
  const vec3f uvw = zone.uvw.as<float>();
  // Indices read from a file may carry rounding; a hundredth of an index
  // still counts as perpendicular.
  if (std::abs(dot(uvw, h)) > 0.01f) {
    ok = false;
    message = fmt("(a,3f8.3,a,3f8.3)",
                  {"The given reflection: ", h[0], h[1], h[2], " is not perpendicular to: ", uvw[0], uvw[1], uvw[2]});
    return;
  }
  get_basis_from_uvw(1.0f, zone.uvw, cell, zone, ok);
  if (!ok) {
    message = "Error in the calculation of reflection plane ";
    return;
  }
  const vec3f zone_ref1 = zone.rx.as<float>(), zone_ref2 = zone.ry.as<float>();
  const vec3f h2 = co_linear_r(std::span(h.x), std::span(zone_ref1.x), 3) ? zone_ref2 : zone_ref1;

  const mat3f& g = cell.GR;
  const float d1 = std::sqrt(dot(h, g * h)), d2 = std::sqrt(dot(h2, g * h2));
  const float theta1 = asind_sp(0.5f * d1 * wave), theta2 = asind_sp(0.5f * d2 * wave);
  const float phi12 = acosd_sp(dot(h, g * h2) / d1 / d2);
  // Each scattering vector lies at (its omega - its theta) in the horizontal
  // plane; h2 follows h by the angle between them, on the positive side.
  const vec3f o1 = sxtal_detail::horizontal_vector(d1, theta1, omega);
  const vec3f o2 = sxtal_detail::horizontal_vector(d2, theta2, omega - theta1 + theta2 + phi12);
  int32_t ierr = 0;
  genub(cell.BL_M, h, h2, o1, o2, ub, ierr);
  if (ierr != 0) {
    ok = false;
    message = "Error in the calculation of UB-matrix ";
  }
}

}  // namespace vorx

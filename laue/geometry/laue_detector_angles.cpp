// From a detector point to directions in the laboratory: the scattering
// angles gamma and nu, the scattered wave vector, the scattering direction,
// its spherical angles and its stereographic point.
//
// The point's laboratory direction must be the exact inverse of the spot
// calculation, so that a predicted spot reads back as its own angles. On a
// flat plate the spot calculation takes the detector frame to the laboratory
// with rd, and so does this side. On the cylinder the spot calculation
// applies rd to the ray (the tilts are defined that way, and the refinement
// and the instrument files rely on it): the cylinder frame is rd times the
// laboratory, so this side goes back with the transpose of rd.
#include <algorithm>
#include <cmath>

#include "laue/geometry/laue_spots.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {

inline bool in_limits(const laue_diffractometer_type& ldiff, float xs, float zs) {
  return xs >= ldiff.x_min && xs <= ldiff.x_max && zs >= ldiff.z_min && zs <= ldiff.z_max;
}

// Unit laboratory direction towards the centre-referenced detector point
// (xs, zs); false for a detector kind without a known surface and for a
// point at the sample itself.
bool point_direction(const laue_diffractometer_type& ldiff, float xs, float zs, vorx::vec3f& u) {
  vorx::vec3f xl;
  if (det_type_is(ldiff, "Cyl")) {
    const float r = ldiff.dist, angle = xs / r;
    const vorx::vec3f xd{{r * std::sin(angle), r * std::cos(angle), zs}};
    xl = transpose(ldiff.rd) * xd + ldiff.rod;
  } else if (det_type_is(ldiff, "Rec")) {
    const vorx::vec3f xd{{xs, 0.0f, zs}};
    xl = ldiff.rd * xd + ldiff.rod;
  } else {
    return false;
  }
  const float len = std::sqrt(vorx::dot(xl, xl));
  if (!(len > 0.0f)) return false;
  u = xl / len;
  return true;
}

inline void angles_of(const vorx::vec3f& u, float& gamma, float& nu) {
  nu = vorx::asind_sp(u[2]);
  gamma = vorx::atan2d_sp(u[0], u[1]);
}

}  // namespace

void spherical_angles_360(const vorx::vec3f& v, float& theta, float& phi) {
  float r = 0.0f;
  vorx::get_spheric_coord_sp(v, r, theta, phi, "D");
  if (phi < 0.0f) phi += 360.0f;
}

vorx::vec3f scattered_direction(float gamma, float nu) {
  const float cn = vorx::cosd_sp(nu);
  return {{vorx::sind_sp(gamma) * cn, vorx::cosd_sp(gamma) * cn, vorx::sind_sp(nu)}};
}

void get_gam_nu_from_xz(const laue_diffractometer_type& ldiff, float x, float z, float& gamma, float& nu,
                        bool* in_area, bool no_area_test) {
  const float xs = x + ldiff.shift_x, zs = z + ldiff.shift_z;
  gamma = nu = 0.0f;
  vorx::vec3f u;
  const bool ok = (no_area_test || in_limits(ldiff, xs, zs)) && point_direction(ldiff, xs, zs, u);
  if (in_area) *in_area = ok;
  if (ok) angles_of(u, gamma, nu);
}

void get_scattered_wavevector_from_xz(const laue_diffractometer_type& ldiff, float x, float z, vorx::vec3f& kf,
                                      bool& in_area, std::array<float, 2>* angles) {
  float gamma = 0.0f, nu = 0.0f;
  get_gam_nu_from_xz(ldiff, x, z, gamma, nu, &in_area);
  if (!in_area) {
    kf = vorx::vec3f{};
    return;
  }
  kf = scattered_direction(gamma, nu);
  if (angles) *angles = {gamma, nu};
}

void get_reciprocal_vector_from_scattered_wavevector(const vorx::vec3f& kf, vorx::vec3f& direction) {
  const vorx::vec3f v = kf - vorx::vec3f{{0.0f, 1.0f, 0.0f}};
  const float len = std::sqrt(vorx::dot(v, v));
  direction = len > 0.0f ? v / len : vorx::vec3f{};
}

void get_xy_stereo_proy_from_xz(const laue_diffractometer_type& ldiff, float x, float z, float& xp, float& yp) {
  xp = yp = 0.0f;
  float gamma = 0.0f, nu = 0.0f;
  bool inside = false;
  get_gam_nu_from_xz(ldiff, x, z, gamma, nu, &inside);
  if (!inside) return;
  const vorx::vec3f u = scattered_direction(gamma, nu);
  // acos(u_y) is 2theta; the scattering direction lies 90 - theta from -y.
  const float r =
      static_cast<float>(std::tan((vorx::pi - static_cast<double>(std::acos(std::clamp(u[1], -1.0f, 1.0f)))) / 4.0));
  const float phi = std::atan2(u[2], u[0]);
  xp = r * std::cos(phi);
  yp = r * std::sin(phi);
}

void calc_spherical_angles_from_xz(const laue_diffractometer_type& ldiff, laue_ref_type& ref, bool with_vector) {
  ref.s_theta = ref.s_phi = 0.0f;
  if (ref.status != laue_status_on_detector) return;
  ref.gamma = ref.nu = 0.0f;
  const float xs = ref.x + ldiff.shift_x, zs = ref.z + ldiff.shift_z;
  if (det_type_is(ldiff, "Cyl") && !ldiff.tilted && !ldiff.displaced) {
    const float r = ldiff.dist;
    ref.nu = vorx::atand_sp(zs / r);
    ref.gamma = static_cast<float>(static_cast<double>(xs) / (vorx::pi / 180.0) / static_cast<double>(r));
  } else {
    vorx::vec3f u;
    if (point_direction(ldiff, xs, zs, u)) angles_of(u, ref.gamma, ref.nu);
  }
  // kf - ki, unnormalised.
  const vorx::vec3f u = scattered_direction(ref.gamma, ref.nu) - vorx::vec3f{{0.0f, 1.0f, 0.0f}};
  if (with_vector) ref.scattering_vector = u;
  spherical_angles_360(u, ref.s_theta, ref.s_phi);
}

void calc_spherical_angles_from_zv(laue_ref_type& ref) { spherical_angles_360(ref.scattering_vector, ref.s_theta, ref.s_phi); }

}  // namespace tessaryne

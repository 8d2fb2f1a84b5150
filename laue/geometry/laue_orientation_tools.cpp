// Orientation work on single spots: the rotation that brings a reflection of
// known indices onto an observed spot, the three laboratory rotations that
// bring a crystal direction onto a laboratory one, and the listing of a
// reflection's spot while the spindle turns.
#include <cmath>
#include <string>

#include "laue/geometry/laue_spots.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace tessaryne {

using vorx::put_line;

void get_u_r_from_xzhkl(const laue_diffractometer_type& ldiff, float x, float z, const vorx::mat3f& b,
                        const vorx::vec3f& hkl, vorx::vec3f& kf, vorx::mat3f& r, bool& in_area) {
  get_scattered_wavevector_from_xz(ldiff, x, z, kf, in_area);
  if (!in_area) {
    r = vorx::mat3f{};
    return;
  }
  // A reflection reaches the spot when UB h lies along kf - ki: that
  // direction, not kf itself, is where B h must be turned.
  vorx::vec3f t;
  get_reciprocal_vector_from_scattered_wavevector(kf, t);
  vorx::get_matrix_moving_v_to_u(b * hkl, t, r);
}

void get_rotations_vc_vlab(std::string_view axis, const vorx::mat3f& m, const vorx::vec3f& vc,
                           const vorx::vec3f& vlab, vorx::vec3f& angles, bool dual, vorx::mat3f* r) {
  const vorx::vec3f hr = dual ? vorx::invert_sp(transpose(m) * m) * vc : vc;
  const vorx::vec3f hl = m * hr;
  float theta_l = 0.0f, phi_l = 0.0f, theta_c = 0.0f, phi_c = 0.0f;
  spherical_angles_360(vlab, theta_l, phi_l);
  spherical_angles_360(hl, theta_c, phi_c);
  const bool about_x = !axis.empty() && (axis[0] == 'x' || axis[0] == 'X');
  if (about_x) {
    angles = vorx::vec3f{{phi_l - 90.0f, theta_c - theta_l, 90.0f - phi_c}};
  } else {
    angles = vorx::vec3f{{phi_l, theta_l - theta_c, -phi_c}};
  }
  if (r) {
    const vorx::mat3f tilt = about_x ? vorx::matrix_rx(angles[1], "D") : vorx::matrix_ry(angles[1], "D");
    *r = vorx::matrix_rz(angles[0], "D") * tilt * vorx::matrix_rz(angles[2], "D");
  }
}

void calc_reflection_orbit(const laue_diffractometer_type& ldiff, const laue_ref_type& ref, const vorx::mat3f& ub,
                           const goniometer_setting& at, float phi1, float phi2, int32_t n, int32_t unit) {
  const laue_spot_setup setup(ldiff);
  laue_ref_type copy;
  copy.indices = ref.indices;
  calc_laue_spot_xz_angles(setup, copy, ub, laue_spot_options{.vector_only = true});
  auto nint = [](float v) { return static_cast<int>(std::lround(v)); };
  put_line(unit, "");
  put_line(unit, "");
  put_line(unit, vorx::fmt("(A,3I4,A,F9.3,A,F9.3)",
                           {"   => Orbit of reflection (", nint(ref.indices[0]), nint(ref.indices[1]),
                            nint(ref.indices[2]), "), when spindle goes from:", phi1, " to:", phi2}));
  put_line(unit, vorx::fmt("(A,F10.5,A)", {"   => The d-spacing of the reflection is: ", copy.d_spacing, " angstroms"}));
  put_line(unit, "");
  put_line(unit,
           "    #   Spindle   Mult   Nod  Lambda    Gamma     Nu     2Theta    X(mm)    Z(mm)       Hx       Hy       "
           "Hz            Status");
  // A single angle has no step: it is listed alone.
  const float step = n > 1 ? (phi2 - phi1) / static_cast<float>(n - 1) : 0.0f;
  for (int32_t i = 1; i <= n; ++i) {
    const float phi = phi1 + static_cast<float>(i - 1) * step;
    goniometer_setting g = at;
    g.spindle = phi;
    const vorx::mat3f turned = goniometer_rotation(g) * ub;
    calc_laue_spot_xz_angles(setup, copy, turned);
    const vorx::vec3f& q = copy.scattering_vector;
    if (copy.status == laue_status_on_detector) {
      put_line(unit, vorx::fmt("(I5,F10.4,2I6,F9.5,3F9.3,2F9.2,A,3F9.5,A)",
                               {i, phi, copy.multiplicity, copy.nodal_index, copy.lambda, copy.gamma, copy.nu,
                                copy.two_theta, copy.x, copy.z, "  (", q[0], q[1], q[2], " )  "}));
    } else {
      const std::string comment(vorx::trim_right(laue_status_comment(copy.status, false)));
      put_line(unit, vorx::fmt("(I5,F10.4,66X,A,3F9.5,A)", {i, phi, "  (", q[0], q[1], q[2], " )  <-- " + comment}));
    }
  }
}

}  // namespace tessaryne

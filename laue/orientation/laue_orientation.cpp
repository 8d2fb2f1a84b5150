// The current orientation and the reflection map of the image.
#include "laue/orientation/laue_orientation.hpp"

#include <cmath>
#include <cstdint>

#include "laue/orientation/spot_map.hpp"
#include "peaks/excluded_regions.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace tessaryne {

void get_phi_xyz(const vorx::mat3f& r, float& phi_x, float& phi_y, float& phi_z, std::string_view mode) {
  constexpr float two_pi = static_cast<float>(vorx::two_pi);
  phi_x = -std::atan2(r(1, 2), r(2, 2));
  const vorx::mat3f r1 = vorx::matrix_rx(-phi_x) * r;
  phi_y = std::atan2(r1(0, 2), r1(2, 2));
  const vorx::mat3f r2 = vorx::matrix_ry(-phi_y) * r1;
  phi_z = std::atan2(r2(1, 0), r2(0, 0));
  for (float* p : {&phi_x, &phi_y, &phi_z}) {
    if (*p < 0.0f) *p += two_pi;
    if (mode == "D" || mode == "d") *p *= static_cast<float>(vorx::to_deg);
  }
}

void update_orientation(job_state& js, const orientation_update& up) {
  vorx::mat3f rot = vorx::mat3f::identity();
  if (up.spindle) rot = vorx::matrix_rz(-*up.spindle, "D");
  if (up.chi_phi) rot = rot * vorx::matrix_ry((*up.chi_phi)[0], "D") * vorx::matrix_rz((*up.chi_phi)[1], "D");
  js.current_r = rot;
  const vorx::mat3f rot_inv = transpose(rot);  // a rotation: its inverse is its transpose

  if (up.lab_angles) js.curr_orient = *up.lab_angles;
  if (up.ub) {
    js.current_ub = *up.ub;
  } else if (up.lab_matrix) {
    js.current_ub = rot_inv * *up.lab_matrix;
  } else if (up.lab_angles) {
    vorx::mat3f m{};
    vorx::set_rotation_matrix(*up.lab_angles, m);
    js.current_ub = rot_inv * (m * js.bl);
  } else if (up.u_angles) {
    vorx::mat3f u{};
    vorx::set_rotation_matrix(*up.u_angles, u);
    js.current_ub = u * js.bl;
  }
  js.current_m = rot * js.current_ub;

  if (up.u_angles && !up.ub && !up.lab_matrix && !up.lab_angles) {
    vorx::set_rotation_matrix(*up.u_angles, js.current_u);
    js.curr_u_angles = *up.u_angles;
  } else {
    js.current_u = js.current_ub * js.bl_inv;
    get_phi_xyz(js.current_u, js.curr_u_angles[0], js.curr_u_angles[1], js.curr_u_angles[2], "D");
  }
  js.current_rot = rot * js.current_u;
}

void set_mask_hkl(job_state& js, const laue_diffractometer_type& ldiff, const laue_ref_list_type& list) {
  // The map the display draws, built the same way: harmonics on one pixel
  // leave it to their first order.
  build_spot_map(ldiff, list, js.nrow, js.ncol, js.vref_mask);
  const int32_t rows = js.vref_mask.nrow(), cols = js.vref_mask.ncol();
  const excl_mask_type& mask_excl = js.mask_excl;
  if (mask_excl.exists && mask_excl.rows == rows && mask_excl.cols == cols) {
    int32_t* m = js.vref_mask.data();
    const std::size_t n = js.vref_mask.size();
    for (std::size_t k = 0; k < n; ++k)
      if (mask_excl.v[k] != 0) m[k] = -1;
  }
}

}  // namespace tessaryne

// The current orientation and the reflection map of the image.
#include "laue/orientation/laue_orientation.hpp"

#include <cmath>
#include <cstdint>

#include "app/state/global_parameters.hpp"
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

void update_orientation(const orientation_update& up) {
  vorx::mat3f rot = vorx::mat3f::identity();
  if (up.spindle) rot = vorx::matrix_rz(-*up.spindle, "D");
  if (up.chi_phi) rot = rot * vorx::matrix_ry((*up.chi_phi)[0], "D") * vorx::matrix_rz((*up.chi_phi)[1], "D");
  current_r = rot;
  const vorx::mat3f rot_inv = transpose(rot);  // a rotation: its inverse is its transpose

  if (up.lab_angles) curr_orient = *up.lab_angles;
  if (up.ub) {
    current_ub = *up.ub;
  } else if (up.lab_matrix) {
    current_ub = rot_inv * *up.lab_matrix;
  } else if (up.lab_angles) {
    vorx::mat3f m{};
    vorx::set_rotation_matrix(*up.lab_angles, m);
    current_ub = rot_inv * (m * bl);
  } else if (up.u_angles) {
    vorx::mat3f u{};
    vorx::set_rotation_matrix(*up.u_angles, u);
    current_ub = u * bl;
  }
  current_m = rot * current_ub;

  if (up.u_angles && !up.ub && !up.lab_matrix && !up.lab_angles) {
    vorx::set_rotation_matrix(*up.u_angles, current_u);
    curr_u_angles = *up.u_angles;
  } else {
    current_u = current_ub * bl_inv;
    get_phi_xyz(current_u, curr_u_angles[0], curr_u_angles[1], curr_u_angles[2], "D");
  }
  current_rot = rot * current_u;
}

void set_mask_hkl(const laue_diffractometer_type& ldiff, const laue_ref_list_type& list) {
  vref_mask.allocate(nrow, ncol);
  const int32_t rows = vref_mask.nrow(), cols = vref_mask.ncol();
  for (int32_t i = 1; i <= list.count; ++i) {
    const laue_ref_type& r = list.reflection(i);
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(ldiff, r.x, r.z, px, pz);
    // A spot far off the image (or a NaN position) must not reach the
    // integer conversion.
    if (!(px >= 0.5f && px < static_cast<float>(cols) + 0.5f && pz >= 0.5f && pz < static_cast<float>(rows) + 0.5f))
      continue;
    const auto c = static_cast<int32_t>(std::lround(px));
    const auto row = static_cast<int32_t>(std::lround(pz));
    if (c >= 1 && c <= cols && row >= 1 && row <= rows) vref_mask(row, c) = i;
  }
  if (mask_excl.exists && mask_excl.rows == rows && mask_excl.cols == cols) {
    int32_t* m = vref_mask.data();
    const std::size_t n = vref_mask.size();
    for (std::size_t k = 0; k < n; ++k)
      if (mask_excl.v[k] != 0) m[k] = -1;
  }
}

}  // namespace tessaryne

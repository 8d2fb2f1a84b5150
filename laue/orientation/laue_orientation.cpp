// The current orientation of the crystal and the angles that describe it.
#include "laue/orientation/laue_orientation.hpp"

#include <cmath>
#include <cstdint>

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
  const goniometer_setting& at = up.setting;
  const vorx::mat3f rot = goniometer_rotation(at);
  js.current_setting = at;
  js.current_r = rot;

  if (up.ub) {
    js.current_ub = *up.ub;
  } else if (up.lab_matrix) {
    js.current_ub = to_spindle0(*up.lab_matrix, at);
  } else if (up.lab_angles) {
    vorx::mat3f m{};
    vorx::set_rotation_matrix(up.lab_angles->deg, m);
    js.current_ub = to_spindle0(lab_ub{m * js.bl}, at);
  } else if (up.u_angles) {
    vorx::mat3f u{};
    vorx::set_rotation_matrix(up.u_angles->deg, u);
    js.current_ub = ub_spindle0{u * js.bl};
  }
  js.current_m = in_laboratory(js.current_ub, at);

  const bool from_u_angles = up.u_angles && !up.ub && !up.lab_matrix && !up.lab_angles;
  const bool setting_only = !up.u_angles && !up.ub && !up.lab_matrix && !up.lab_angles;
  if (from_u_angles) {
    vorx::set_rotation_matrix(up.u_angles->deg, js.current_u);
    js.curr_u_angles = *up.u_angles;
  } else if (setting_only) {
    // The crystal has not turned: U and its angles stay as they are. Taken
    // again from UB in single precision they would move by some 1e-5
    // degree at every change of image, and a job saved and reopened would
    // drift by as much each time.
  } else {
    js.current_u = js.current_ub.m * js.bl_inv;
    vorx::vec3f& a = js.curr_u_angles.deg;
    get_phi_xyz(js.current_u, a[0], a[1], a[2], "D");
  }
  js.current_rot = rot * js.current_u;
  // The laboratory angles always follow the image shown: angles kept from
  // another spindle would turn the crystal there when the sliders take them.
  if (up.lab_angles) {
    js.curr_orient = *up.lab_angles;
  } else {
    vorx::vec3f& a = js.curr_orient.deg;
    get_phi_xyz(js.current_rot, a[0], a[1], a[2], "D");
  }
}

u_angles to_u_angles(const lab_angles& lab, const goniometer_setting& at) {
  vorx::mat3f r{};
  vorx::set_rotation_matrix(lab.deg, r);
  u_angles u;
  get_phi_xyz(transpose(goniometer_rotation(at)) * r, u.deg[0], u.deg[1], u.deg[2], "D");
  return u;
}

lab_angles to_lab_angles(const u_angles& u, const goniometer_setting& at) {
  vorx::mat3f r{};
  vorx::set_rotation_matrix(u.deg, r);
  lab_angles lab;
  get_phi_xyz(goniometer_rotation(at) * r, lab.deg[0], lab.deg[1], lab.deg[2], "D");
  return lab;
}

}  // namespace tessaryne

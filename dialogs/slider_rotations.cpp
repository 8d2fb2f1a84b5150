// dialogs/slider_rotations.cpp: the live link between the orientation
// sliders, the mouse in the stereographic picture and the simulated pattern.
// Every handler ends by recomputing the visible reflections for the slider
// angles and repainting; the orientation stays a trial one until saved.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/dialogs.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/main_window.hpp"
#include "view/stereo_projection.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

constexpr float rad_to_deg = static_cast<float>(vorx::to_deg);

float to_rad(float degrees) { return static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180.0); }

vorx::mat3f rxyz(float ax, float ay, float az) {
  return vorx::matrix_rx(ax) * vorx::matrix_ry(ay) * vorx::matrix_rz(az);
}

// A comparison with a NaN is a difference, so != (true for NaN) is the test.
bool differ(float a, float b) { return a != b; }

// Radian angles in place of the current ones when they differ, with guimat
// rebuilt; the degree angles always follow.
void take_angles_deg(float ax, float ay, float az) {
  const float rx = to_rad(ax), ry = to_rad(ay), rz = to_rad(az);
  if (differ(rx, phi_x_rad) || differ(ry, phi_y_rad) || differ(rz, phi_z_rad)) {
    phi_x_rad = rx;
    phi_y_rad = ry;
    phi_z_rad = rz;
    reorient();
  }
  phi_x = ax;
  phi_y = ay;
  phi_z = az;
}

// The spindle slider's angle (degrees). The slider steps by a hundredth of
// its window, so the image's own spindle (30.123) stands on a step near it
// (30.12): on that step the slider is taken for the image's angle itself,
// and the crystal is not turned by the step's rounding.
float slider_spindle() {
  float spindle = updatespindle_degrees();
  if (img_n < 1 || img_n > img_spdl.size()) return spindle;
  const float own = img_spdl(img_n);
  int32_t lower = 0, upper = 0, position = 0;
  kit::WDialogGetInteger(fields::orienting_angles::spindle_lower, lower);
  kit::WDialogGetInteger(fields::orienting_angles::spindle_upper, upper);
  if (upper <= lower) return spindle;
  calc_slid_pos(own, lower, upper, position);
  if (position >= 0 && position <= 100 && slid_angle(position, lower, upper) == spindle) {
    spindle = own;
    put_angle(fields::orienting_angles::spindle, spindle);
  }
  return spindle;
}

// The spindle slider: the crystal at the goniometer zero turned by the
// whole setting of the image shown with the slider's spindle in place of
// its own. The slider shows the motor's angle, so the image's spindle
// offset in force is added as it is to that image's own angle: at the
// image's spindle the sliders then stand where "save" reads them back.
void apply_spindle() {
  goniometer_setting at = setting_in_force(job(), img_n);
  at.spindle = slider_spindle() + spindle_offset_in_force(job(), img_n);
  guimat = goniometer_rotation(at) * current_u;
  calc_rot();
  slidedialogchangeangles(phi_x_rad, phi_y_rad, phi_z_rad, true);
}

void show_angles_104() {
  kit::WDialogSelect(fields::orientation_simulation::dialog);
  kit::WDialogPutString(fields::orientation_simulation::angles, vorx::cut(vorx::fmt("(3f10.3)", {phi_x, phi_y, phi_z}), 80));
}

void recompute_and_repaint() {
  if (monochromatic) {
    recalc_reflection_list_monochromatic(job(), phi_x, phi_y, phi_z);
  } else {
    recalc_options options;
    if (apply_offsets && img_n >= 1 && img_n <= mod_ldiff.size()) options.instrument = &mod_ldiff(img_n);
    recalc_reflection_list(job(), phi_x, phi_y, phi_z, options);
  }
  main_win();
  putpaint();
  ld_dib();
  paint_stereo_projection();
  newly_rotated = true;
}

}  // namespace

void reorient() { guimat = rxyz(phi_x_rad, phi_y_rad, phi_z_rad); }

void calc_rot() {
  get_phi_xyz(guimat, phi_x_rad, phi_y_rad, phi_z_rad);
  reorient();
  phi_x = phi_x_rad * rad_to_deg;
  phi_y = phi_y_rad * rad_to_deg;
  phi_z = phi_z_rad * rad_to_deg;
}

void setcurrentorientationtoangles(std::optional<vorx::vec3f> angles) {
  float rx = phi_x_rad, ry = phi_y_rad, rz = phi_z_rad;
  if (angles) {
    rx = to_rad((*angles)[0]);
    ry = to_rad((*angles)[1]);
    rz = to_rad((*angles)[2]);
  }
  if (differ(rx, phi_x_rad) || differ(ry, phi_y_rad) || differ(rz, phi_z_rad)) {
    phi_x_rad = rx;
    phi_y_rad = ry;
    phi_z_rad = rz;
    reorient();
  }
}

void updatesliderdialog(bool angles, bool spindle, bool all) {
  if (!img_opn) return;
  if (angles || all) {
    vorx::vec3f a{};
    updatesliders(a);
    take_angles_deg(a[0], a[1], a[2]);
  }
  if (spindle || all) apply_spindle();
  recompute_and_repaint();
}

void simulation_updatesliderdialog(bool angles, bool spindle, bool all) {
  if (!img_opn) return;
  if (angles || all) {
    vorx::vec3f a{};
    simulation_updatesliders(a);
    take_angles_deg(a[0], a[1], a[2]);
  }
  if (spindle) apply_spindle();
  show_angles_104();
  recompute_and_repaint();
}

void simulation_update_psi_sliderdialog() {
  if (!img_opn) return;
  vorx::vec3f a{};
  // An axis that is not three numbers leaves the orientation as it is.
  if (!simulation_psi_slider(a)) return;
  take_angles_deg(a[0], a[1], a[2]);
  show_angles_104();
  recompute_and_repaint();
}

void re_calc_paint(std::optional<vorx::vec3f> angles) {
  if (angles) {
    phi_x = (*angles)[0];
    phi_y = (*angles)[1];
    phi_z = (*angles)[2];
  }
  recompute_and_repaint();
}

void rot_vect(float x_old, float y_old, float x_new, float y_new) {
  if (drag_orient) {
    const float angle = std::atan2(y_rot - y_new, x_rot - x_new) - std::atan2(y_rot - y_old, x_rot - x_old);
    guimat = vorx::rot_matrix(near_mouse_r_vec, angle * rad_to_deg) * guimat;
  } else if (l_cliked) {
    guimat = vorx::matrix_rz(2.0f * (x_new - x_old)) * guimat;
    guimat = vorx::matrix_rx(-2.0f * (y_new - y_old)) * guimat;
  } else if (r_cliked) {
    const float delta = std::atan2(y_new, x_new) - std::atan2(y_old, x_old);
    guimat = vorx::matrix_ry(-delta) * guimat;
  }
}

void fnd_hkl_proy(float x, float y, int32_t& index) {
  index = -1;
  float best = 4.0f;
  const int32_t n = std::min<int32_t>(n_r_cal, static_cast<int32_t>(calc_proy.size()));
  for (int32_t i = 1; i <= n; ++i) {
    const stereo_point& p = calc_proy[static_cast<std::size_t>(i - 1)];
    // flags[0] holds the propagation-vector number: satellites are skipped.
    if (p.flags[0] != 0) continue;
    const float d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
    if (d < best) {
      best = d;
      index = i;
    }
  }
}

void ld_dib() {
  const int32_t count = std::min<int32_t>(ref_lst.count, static_cast<int32_t>(ref_lst.reflections.size()));
  n_r_cal = std::max(count, 1);
  calc_proy.assign(static_cast<std::size_t>(n_r_cal), stereo_point{});
  for (int32_t i = 0; i < count; ++i) {
    const laue_ref_type& r = ref_lst.reflections[static_cast<std::size_t>(i)];
    stereo_point& p = calc_proy[static_cast<std::size_t>(i)];
    get_stproj_recvec(r.scattering_vector, p.x, p.y);
    p.domain = r.domain;
    p.flags = {r.kvec_index, r.star_arm, r.harmonic};
  }
}

}  // namespace tessaryne

// dialogs/orient_window.cpp: the orienting-angles slider window.
#include "dialogs/orient_window.hpp"

#include <array>
#include <cstdio>

#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/windows.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"

namespace tessaryne {

namespace {

constexpr int32_t fld_angles[3] = {1013, 1014, 1015};

bool image_shown() { return img_opn && img_n >= 1 && img_n <= img_spdl.size(); }

void turn_to(const vorx::vec3f& angles) {
  setcurrentorientationtoangles(angles);
  calc_rot();
  if (slid_diag) slidedialogchangeangles(phi_x_rad, phi_y_rad, phi_z_rad, true);
}

// The laboratory angles of the orientation on the image shown, in the
// window's fields and on its sliders.
void put_current_angles() {
  const vorx::vec3f shown = curr_orient.deg;
  if (slid_diag) {
    kit::WDialogSelect(dlg_orienting_angles);
    for (int k = 0; k < 3; ++k) put_angle(fld_angles[k], shown[k]);
  }
  turn_to(shown);
}

}  // namespace

void restore_orient() {
  if (!image_shown()) return;
  // The saved orientation on the image shown, its UB as it is.
  orientation_update u;
  u.setting = setting_in_force(job(), img_n);
  update_orientation(job(), u);
  kit::WDialogSelect(dlg_orienting_angles);
  spindle_update(img_spdl(img_n));
  kit::WDialogSelect(dlg_orienting_angles);
  // The sliders start from the laboratory angles of the orientation on this
  // image, which update_orientation has just derived for its setting.
  put_current_angles();
}

void follow_image_shown() {
  if (slid_diag) {
    restore_orient();
    updatesliderdialog();
    return;
  }
  if (!image_shown()) return;
  // The window closed, its trial orientation is the one in force: every
  // step that recomputes the calculated spots from the slider angles (the
  // integration at the calculated positions among them) then starts from
  // the orientation on this image, not from that of another image or from
  // the angles of the reset before a job was opened.
  orientation_update u;
  u.setting = setting_in_force(job(), img_n);
  update_orientation(job(), u);
  turn_to(curr_orient.deg);
}

void show_current_orientation() {
  put_current_angles();
  re_calc_paint(curr_orient.deg);
}

std::vector<int32_t> images_with_calculated_spots() {
  std::vector<int32_t> with;
  for (int32_t i = 1; i <= n_img && i <= vref_list_set.size(); ++i)
    if (vref_list_set(i)) with.push_back(i);
  return with;
}

void calculated_spots_follow(std::span<const int32_t> images) {
  bool shown = false;
  for (int32_t i : images) {
    if (i == img_n)
      shown = true;
    else
      visible_reflections_of(job(), i);
  }
  if (shown) visible_reflections_of(job(), img_n);
}

void apply_distortions_switch() {
  const std::vector<int32_t> with_spots = images_with_calculated_spots();
  activate_offsets();
  if (!image_shown()) return;
  // The crystal has not turned: its U stays, and it stands at the setting
  // now in force (the spindle offset counted or not).
  follow_image_shown();
  calculated_spots_follow(with_spots);
  show_current_orientation();
}

void dlog_open_orient() {
  kit::WDialogLoad(dlg_orienting_angles);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  kit::WDialogPutCheckBox(fields::orienting_angles::stereo_box, view_stereo ? kit::checked : kit::unchecked);
  slid_diag = true;
  main_win_foc = 0;
  kit::WDialogSelect(dlg_orienting_angles);
  if (img_opn) restore_orient();
  updatesliderdialog(false, false, true);
  kit::WMenuSetState(cmd_orienting_angles, kit::menu_checked, 1);
  putpaint();
}

void close_orient() {
  kit::WDialogSelect(dlg_orienting_angles);
  kit::WDialogUnload(dlg_orienting_angles);
  main_win_foc = -1;
  kit::WMenuSetState(cmd_orienting_angles, kit::menu_checked, 0);
  putpaint();
}

void switchorientslidewindow() {
  if (kit::WMenuGetState(cmd_orienting_angles, kit::menu_checked) == 1)
    close_orient();
  else
    dlog_open_orient();
}

void slidedialogpushbutton() {
  kit::WDialogSelect(dlg_orienting_angles);
  switch (message.value1) {
    case fields::orienting_angles::rotate_typed: {
      vorx::vec3f typed{};
      for (int k = 0; k < 3; ++k) kit::WDialogGetReal(fld_angles[k], typed[k]);
      turn_to(typed);
      break;
    }
    case fields::orienting_angles::restore: restore_orient(); break;
    case fields::orienting_angles::save:
      std::puts(" => slidedialogpushbutton: save_orient");
      std::fflush(stdout);
      if (image_shown()) {
        orientation_update u;
        u.lab_angles = lab_angles{{phi_x, phi_y, phi_z}};
        u.setting = setting_in_force(job(), img_n);
        update_orientation(job(), u);
      }
      save_orient();
      break;
    case fields::orienting_angles::rotate_spindle: spindle_update(); break;
    default: break;
  }
  putpaint();
}

}  // namespace tessaryne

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
#include "laue/orientation/laue_orientation.hpp"
#include "view/image_window.hpp"

namespace tessaryne {

namespace {

constexpr int32_t fld_angles[3] = {1013, 1014, 1015};

bool image_shown() { return img_opn && img_n >= 1 && img_n <= img_spdl.size(); }

void turn_to(const vorx::vec3f& angles) {
  setcurrentorientationtoangles(angles);
  calc_rot();
  slidedialogchangeangles(phi_x_rad, phi_y_rad, phi_z_rad, true);
}

}  // namespace

void restore_orient() {
  if (!image_shown()) return;
  orientation_update u;
  u.spindle = img_spdl(img_n);
  u.u_angles = curr_u_angles;
  if (img_n <= img_chi_ang.size() && img_n <= img_phi_ang.size())
    u.chi_phi = std::array<float, 2>{img_chi_ang(img_n), img_phi_ang(img_n)};
  update_orientation(job(), u);
  kit::WDialogSelect(dlg_orienting_angles);
  spindle_update(img_spdl(img_n));
  kit::WDialogSelect(dlg_orienting_angles);
  // No angles kept yet (a job gives its orientation as U angles, which keep
  // none): the sliders start from the orientation the image has, as the
  // laboratory angles of its rotation, rather than turn the crystal to zero.
  vorx::vec3f shown = curr_orient;
  if (shown[0] == 0.0f && shown[1] == 0.0f && shown[2] == 0.0f) get_phi_xyz(current_rot, shown[0], shown[1], shown[2], "D");
  for (int k = 0; k < 3; ++k) kit::WDialogPutReal(fld_angles[k], shown[k]);
  turn_to(shown);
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
        u.lab_angles = vorx::vec3f{phi_x, phi_y, phi_z};
        u.spindle = img_spdl(img_n);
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

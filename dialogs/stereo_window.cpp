// dialogs/stereo_window.cpp: the stereographic projection window.
#include "dialogs/stereo_window.hpp"

#include "app/dialogs_refresh.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "app/utilities.hpp"
#include "dialogs/orientation_sliders.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/stereo_projection.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// A track-bar position p is a marker half-size of p / 3000 drawing units.
constexpr float size_scale = 3000.0f;

// The orienting-angles window may not be open. Asking for the current dialog shows whether the
// selection took; otherwise the box state could go to a field of another window.
void set_stereo_box(int32_t state) {
  kit::WDialogSelect(dlg_orienting_angles);
  if (kit::WInfoDialog(kit::info_current_dialog) == dlg_orienting_angles)
    kit::WDialogPutCheckBox(fields::orienting_angles::stereo_box, state);
}

}  // namespace

// view_stereo is set before the box, so that a change message from the box finds the two in
// agreement and stereocheckboxchanged does nothing.
void dlog_open_stereo() {
  view_stereo = true;
  set_stereo_box(kit::checked);
  kit::WMenuSetState(cmd_stereo, kit::menu_checked, 1);
  kit::WDialogLoad(dlg_stereo);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  calc_stereo(instrument_in_force(job(), img_n), distortion_in_force(job()));
  kit::WDialogSelect(dlg_stereo);
  kit::WDialogPutTrackbar(fields::stereo::exp_size, setting(set_stereo_exp_size).int_value);
  // A stored position of 60 gives 60 / 3000 = 0.02 drawing units.
  siz_pnt_exp = static_cast<float>(setting(set_stereo_exp_size).int_value) / size_scale;
  kit::WDialogPutTrackbar(fields::stereo::cal_size, setting(set_stereo_calc_size).int_value);
  siz_pnt_cal = static_cast<float>(setting(set_stereo_calc_size).int_value) / size_scale;
  kit::IGrSelect(kit::target_field, fields::stereo::projection);
  const int32_t w = kit::WInfoDrawable(kit::drawable_width);
  const int32_t h = kit::WInfoDrawable(kit::drawable_height);
  stereo_mem_bmp = 0;
  // The drawing field selected above gives the size; a zero width or height becomes 1 so that a
  // bitmap can still be made. close_stereo releases it.
  kit::WBitmapCreate(stereo_mem_bmp, w > 0 ? w : 1, h > 0 ? h : 1);
  paint_stereo_projection();
}

void close_stereo() {
  view_stereo = false;
  set_stereo_box(kit::unchecked);
  kit::WMenuSetState(cmd_stereo, kit::menu_checked, 0);
  kit::WDialogSelect(dlg_stereo);
  kit::WDialogUnload(dlg_stereo);
  kit::WDialogSelect(dlg_orienting_angles);
  setting(set_stereo_exp_size).writeregistry();
  setting(set_stereo_calc_size).writeregistry();
  // Zero stands for no bitmap, so there is then nothing to destroy.
  if (stereo_mem_bmp != 0) kit::WBitmapDestroy(stereo_mem_bmp);
  stereo_mem_bmp = 0;
}

void toggle_stereo() {
  if (kit::WMenuGetState(cmd_stereo, kit::menu_checked) == 1)
    close_stereo();
  else
    dlog_open_stereo();
}

void stereocheckboxchanged() {
  kit::WDialogSelect(dlg_orienting_angles);
  int32_t state = 0;
  kit::WDialogGetCheckBox(fields::orienting_angles::stereo_box, state);
  if (state != kit::checked && view_stereo)
    close_stereo();
  else if (state == kit::checked && !view_stereo)
    dlog_open_stereo();
}

void stereomousedown() {
  main_win_foc = 0;
  if (message.value1 == kit::mouse_left) l_cliked = true;
  if (message.value1 == kit::mouse_right) r_cliked = true;
  paint_stereo_projection();
  // The press point is where the drag starts: the first move turns the crystal by the distance
  // from here, not from the last hover position.
  x_ms = message.gx;
  y_ms = message.gy;
}

// Releasing either button ends the drag for both.
void stereomouseup() { l_cliked = r_cliked = false; }

void stereomousemove() {
  if (message.value3 != 1 || message.value4 != fields::stereo::projection) return;
  if (l_cliked || r_cliked) {
    x_m_old = x_ms;
    y_m_old = y_ms;
    x_ms = message.gx;
    y_ms = message.gy;
    // rot_vect turns guimat, calc_rot takes the angles from it, and these move the sliders, so the
    // order is fixed. With drag_orient off, a left drag of 0.1 along x turns by 2 * 0.1 = 0.2
    // radians, about 11.5 degrees, around z. updatesliderdialog then recalculates the pattern.
    rot_vect(x_m_old, y_m_old, x_ms, y_ms);
    calc_rot();
    slidedialogchangeangles(phi_x_rad, phi_y_rad, phi_z_rad, true);
    putpaint();
    paint_stereo_projection();
    updatesliderdialog();
    return;
  }
  x_ms = message.gx;
  y_ms = message.gy;
  int32_t index = -1;
  fnd_hkl_proy(x_ms, y_ms, index);
  paint_stereo_projection(index);
  kit::WDialogSelect(dlg_stereo);
  // The index is 1-based, or -1 when no spot is near. ld_dib keeps one blank point even for an
  // empty list, so index 1 can come back with no reflection behind it; the count check catches
  // that and the field is cleared.
  if (index >= 1 && index <= ref_lst.count && index <= static_cast<int32_t>(ref_lst.reflections.size())) {
    const vorx::vec3f& hkl = ref_lst.reflection(index).indices;
    kit::WDialogPutString(fields::stereo::reflection, vorx::fmt("(3f7.2)", {hkl[0], hkl[1], hkl[2]}));
  } else {
    kit::WDialogPutString(fields::stereo::reflection, "");
  }
}

void stereoupdate() { paint_stereo_projection(); }

void stereofieldchange() {
  if (message.value1 != fields::stereo::exp_size && message.value1 != fields::stereo::cal_size) return;
  kit::WDialogSelect(dlg_stereo);
  // Both sliders are read, whichever one moved, so the two marker sizes are renewed together.
  int32_t exp = 0, cal = 0;
  kit::WDialogGetTrackbar(fields::stereo::exp_size, exp);
  kit::WDialogGetTrackbar(fields::stereo::cal_size, cal);
  siz_pnt_exp = static_cast<float>(exp) / size_scale;
  siz_pnt_cal = static_cast<float>(cal) / size_scale;
  paint_stereo_projection();
}

}  // namespace tessaryne

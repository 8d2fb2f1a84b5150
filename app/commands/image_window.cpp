// app/commands/image_window.cpp: the image window's start-up and reset as
// far as the shell depends on them.
#include "app/commands/image_window.hpp"

#include "app/state/global_parameters.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "kit/windows.hpp"

namespace tessaryne {

namespace {

// Commands that need images, peaks, a crystal or an orientation.
constexpr int32_t greyed_at_start[] = {
    40002, 40016, 40004, 40008, 40033, 40020, 40092, 40021, 40160, 40001, 40043, 40042, 40105,
    40011, 40133, 40101, 40012, 40100, 40006, 40122, 40148, 40146, 40007, 40013, 40024, 40010,
    40030, 40025, 40023, 40065, 40044, 40106, 40107, 40108, 40109, 40110, 40113, 40114, 40091,
    40009, 40098, 40102, 40115, 40120, 40116, 40118, 40119, 40034, 40103, 40157};

}  // namespace

void ini_subs() {
  kit::WInitialise();
  kit::WindowOpen({.flags = 39,
                   .width = 1000,
                   .height = 500,
                   .menu = 30001,
                   .toolbar = 30102,
                   .title = "Tessaryne",
                   .colour = kit::WRGB(191, 191, 191)});
  // A wide first part for the read-out, the rest for the second.
  const int32_t parts[] = {6000, -1};
  kit::WindowStatusBarParts(parts);

  switch (kit::WInfoSystem(kit::sys_os_family)) {
    case kit::os_unix_x11: op_system = kit::WInfoSystem(kit::sys_os_variant) == kit::os_linux ? "LINU" : "MACO"; break;
    case kit::os_windows: op_system = "WIND"; break;
    default: op_system = "UNKN"; break;
  }

  for (int32_t id : greyed_at_start) kit::WMenuSetState(id, kit::menu_enabled, 0);
  kit::WMenuSetState(40130, kit::menu_checked, 1);
  kit::WMenuSetState(40131, kit::menu_checked, 0);

  instrm_loaded = false;
  repaint = false;
  rt_diag = false;
  fnd_param[0] = 30;
  fnd_param[1] = 8;
  fnd_param[2] = 30;

  img_n = 0;
  n_img = 0;
  cell_loaded = false;
  struc_fact_new = false;
  slid_diag = false;
  dummy_image = false;
  atoms_given = false;
  peaks_threshold = false;
  circl_siz = 10;
  main_win_foc = -1;

  mask2d.release();
  data2d.release();
  background2d.release();
  img_spdl.release();
  img_chi_ang.release();
  img_phi_ang.release();
  img_gam_ang.release();
  peak_list.release();
  vref_list.release();
  vref_list_set.release();
  file_im.release();

  ic_editor = -1;
  curr_orient = {};
  curr_u_angles = {};
  saved_u_angles = {};
  current_ub = {};
  current_r = {};
  current_m = {};
  current_rot = {};
  current_u = {};
  bl = {};
  bl_inv = {};

  lauediff.np_h = 4000;
  lauediff.np_v = 2000;

  for (int32_t kind : {kit::msg_command, kit::msg_mouse_move, kit::msg_mouse_up, kit::msg_mouse_down,
                       kit::msg_push_button, kit::msg_field_changed, kit::msg_resize})
    kit::WMessageEnable(kind, 1);
}

void inigraf() {
  moveear = false;
  slid_diag = false;
  slid_ard = false;
  drag_orient = false;
  img_opn = false;
  complete_mask = false;
  peaks_found = false;
  kxl_file_cond = {};
  adjusting_contrast = false;
}

void ini_sim_gui() {
  n_img = 0;
  image_file.clear();
  slid_diag = false;
}

void check_grayed() {
  // The greying rules belong to the simulation dialogs; until they exist the
  // items keep the states that the start-up and the commands gave them.
}

void change_exp_img(int32_t step) {
  const int32_t next = img_n + step;
  if (next >= 1 && next <= n_img) img_n = next;
}

}  // namespace tessaryne

// view/window_setup.cpp: start-up and reset of the main window, and the
// view window with its zoom operations.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "kit/model.hpp"
#include "kit/messages.hpp"
#include "kit/opengl.hpp"
#include "kit/windows.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/profile_cut.hpp"
#include "view/realtime_zoom.hpp"
#include "view/opengl_primitives.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace detail {

void say(const std::string& line) { vorx::put_line(std::nullopt, line); }

void whole_image_view() {
  // A window or an image without extent has no aspect: show the image's
  // own rectangle rather than divide by zero.
  if (win_x_siz <= 0 || win_y_siz <= 0 || ncol <= 0 || nrow <= 0) {
    xmin = 0.0f;
    xmax = static_cast<float>(ncol);
    ymin = 0.0f;
    ymax = static_cast<float>(nrow);
    return;
  }
  const float r = (static_cast<float>(win_x_siz) / static_cast<float>(win_y_siz)) / static_cast<float>(ncol) *
                  static_cast<float>(nrow);
  if (r > 1.0f) {
    ymin = 0.0f;
    ymax = static_cast<float>(nrow);
    const float h = (r - 1.0f) / 2.0f;
    xmin = -static_cast<float>(ncol) * h;
    xmax = static_cast<float>(ncol) * (1.0f + h);
  } else {
    xmin = 0.0f;
    xmax = static_cast<float>(ncol);
    const float h = (1.0f / r - 1.0f) / 2.0f;
    ymin = -static_cast<float>(nrow) * h;
    ymax = static_cast<float>(nrow) * (1.0f + h);
  }
}

void fit_rectangle(float left, float right, float bottom, float top) {
  const float dx = right - left, dy = top - bottom;
  if (!(dx > 0.0f) || !(dy > 0.0f) || win_x_siz <= 0 || win_y_siz <= 0) return;
  const float a = static_cast<float>(win_x_siz) / static_cast<float>(win_y_siz);
  if (a <= dx / dy) {
    const float z = static_cast<float>(win_x_siz) / dx;
    xmin = left;
    xmax = right;
    const float pad = (static_cast<float>(win_y_siz) / z - dy) / 2.0f;
    ymin = bottom - pad;
    ymax = top + pad;
  } else {
    const float z = static_cast<float>(win_y_siz) / dy;
    ymin = bottom;
    ymax = top;
    const float pad = (static_cast<float>(win_x_siz) / z - dx) / 2.0f;
    xmin = left - pad;
    xmax = right + pad;
  }
}

void zoom_rectangle(float xa, float ya, float xb, float yb) {
  const float left = std::max(1.0f, std::min(xa, xb)), right = std::min(static_cast<float>(ncol), std::max(xa, xb));
  const float bottom = std::max(1.0f, std::min(ya, yb)), top = std::min(static_cast<float>(nrow), std::max(ya, yb));
  fit_rectangle(left, right, bottom, top);
  main_win();
  paint(img_n);
}

}  // namespace detail

void ini_subs() {
  kit::window_options main{.flags = 39,
                           .width = 1000,
                           .height = 500,
                           .menu = 30001,
                           .toolbar = 30102,
                           .title = "Tessaryne",
                           .colour = kit::WRGB(191, 191, 191)};
  // The window the user sized and placed keeps its size and place when a job
  // is opened or everything is reset; only the first opening takes 1000 x 500.
  if (const auto w = kit::state().windows.find(kit::main_window); w != kit::state().windows.end()) {
    main.width = w->second.width;
    main.height = w->second.height;
    main.x = w->second.x;
    main.y = w->second.y;
  }
  kit::WInitialise();
  kit::WindowOpen(main);
  const int32_t parts[] = {6000, -1};
  kit::WindowStatusBarParts(parts);
  const int32_t family = kit::WInfoSystem(kit::sys_os_family);
  if (family == kit::os_unix_x11)
    op_system = kit::WInfoSystem(kit::sys_os_variant) == kit::os_linux ? "LINU" : "MACO";
  else if (family == kit::os_windows)
    op_system = "WIND";
  else
    op_system = "UNKN";
  set_ini_state();
  membmp = 0;
  kit::WBitmapCreate(membmp, 5, 5);
  rtbmp = 0;
  kit::WBitmapCreate(rtbmp, zm_siz + 1, zm_siz + 1);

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
  file_im.release();
  // The textures lived in the OpenGL context that the restart of the kit
  // ended; their names and flags go with it.
  textures.release();
  imageflags.release();
  currentimage = 0;

  ic_editor = -1;
  curr_orient = {};
  curr_u_angles = {};
  saved_u_angles = {};
  current_ub = {};
  current_r = {};
  current_m = {};
  current_rot = {};
  current_u = {};
  job().current_setting = {};
  // A new job starts from the instrument as its files give it: no refined
  // offsets, distortion or spindle offsets of the job before.
  job().spindle_offset.clear();
  job().off_set = {};
  job().sigma_off_set = {};
  job().cheb = {};
  job().sigma_cheb = {};
  job().cheb_ref = false;
  bl = {};
  bl_inv = {};
  lauediff.np_h = 4000;
  lauediff.np_v = 2000;
  putpaint();
  enablmessage();
}

void enablmessage() {
  for (int32_t kind : {kit::msg_command, kit::msg_mouse_move, kit::msg_mouse_up, kit::msg_mouse_down,
                       kit::msg_push_button, kit::msg_field_changed, kit::msg_resize})
    kit::WMessageEnable(kind, 1);
}

void set_ini_state() {
  static constexpr int32_t greyed[] = {
      40002, 40016, 40004, 40008, 40033, 40020, 40092, 40021, 40160, 40001, 40043, 40042, 40105,
      40011, 40133, 40101, 40012, 40100, 40006, 40122, 40148, 40146, 40007, 40013, 40024, 40010,
      40030, 40025, 40023, 40065, 40044, 40106, 40107, 40108, 40109, 40110, 40113, 40114, 40091,
      40009, 40098, 40102, 40115, 40120, 40116, 40118, 40119, 40034, 40103, 40157};
  for (int32_t item : greyed) kit::WMenuSetState(item, kit::menu_enabled, 0);
  kit::WMenuSetState(40130, kit::menu_checked, 1);
  kit::WMenuSetState(40131, kit::menu_checked, 0);
  instrm_loaded = false;
  repaint = false;
  rt_diag = false;
  fpic = false;
  fnd_param[0] = 30;
  fnd_param[1] = 8;
  fnd_param[2] = 30;
}

void inigraf() {
  zoomear = moveear = cortar = inicut = ini_bend = ini_bend_drag = false;
  slid_diag = slid_ard = drag_orient = false;
  img_opn = false;
  complete_mask = false;
  peaks_found = false;
  kxl_file_cond.fill(0);
  adjusting_contrast = false;
  if (data2d.allocated()) paint(img_n);
}

void inicoord() {
  ncol = lauediff.np_h;
  nrow = lauediff.np_v;
  kit::WindowSelect(kit::main_window);
  win_x_siz = kit::WInfoWindow(kit::info_window_width);
  win_y_siz = kit::WInfoWindow(kit::info_window_height);
  detail::whole_image_view();
  kit::IGrFillPattern(kit::fill_solid);
  kit::IGrSelect(kit::target_window, kit::main_window);
  kit::IGrUnits(xmin, ymin, xmax, ymax);
  setup_ogl();
}

void resetzoom() {
  detail::whole_image_view();
  main_win();
}

void changezoombystep(float factor) {
  if (!(factor > 0.0f) || !std::isfinite(factor) || factor == 1.0f) return;
  // About the view's centre, in double: halving a span of single floats
  // some twenty times leaves a view of no extent, one flat colour, that no
  // step out can widen again. The view spans at least a pixel of the image
  // and at most the whole image: past the whole image a step out only
  // makes the image smaller, so that as many steps out as were taken in
  // bring the whole image back, and pressing on leaves it there. A step
  // refused says so.
  const double width = static_cast<double>(xmax) - xmin, height = static_cast<double>(ymax) - ymin;
  const double new_width = width / factor, new_height = height / factor;
  if (factor > 1.0f && std::min(new_width, new_height) < 1.0) {
    kit::WindowOutStatusBar(1, "Zoomed in as far as it goes");
    return;
  }
  if (factor < 1.0f) {
    const float x0 = xmin, x1 = xmax, y0 = ymin, y1 = ymax;
    detail::whole_image_view();
    const double whole_width = static_cast<double>(xmax) - xmin, whole_height = static_cast<double>(ymax) - ymin;
    xmin = x0, xmax = x1, ymin = y0, ymax = y1;
    // Within a thousandth: the steps in from the whole image and back out
    // round in single floats.
    const double near_whole = 1.0 - 1e-3;
    if (width >= near_whole * whole_width && height >= near_whole * whole_height) {
      kit::WindowOutStatusBar(1, "The whole image is shown");
      return;
    }
    if (new_width >= near_whole * whole_width || new_height >= near_whole * whole_height) {
      resetzoom();
      paint(img_n);
      return;
    }
  }
  const double cx = 0.5 * (static_cast<double>(xmin) + xmax), cy = 0.5 * (static_cast<double>(ymin) + ymax);
  xmin = static_cast<float>(cx - 0.5 * new_width);
  xmax = static_cast<float>(cx + 0.5 * new_width);
  ymin = static_cast<float>(cy - 0.5 * new_height);
  ymax = static_cast<float>(cy + 0.5 * new_height);
  main_win();
  paint(img_n);
}

void scaling_calc() {
  const int32_t w = message.value1, h = message.value2;
  if (win_x_siz <= 0 || win_y_siz <= 0) {
    // The first size the window reports: nothing to keep the scale of.
    win_x_siz = w;
    win_y_siz = h;
    detail::whole_image_view();
  } else {
    const float dx = (xmax - xmin) * static_cast<float>(w - win_x_siz) / static_cast<float>(win_x_siz) / 2.0f;
    xmin -= dx;
    xmax += dx;
    const float dy = (ymax - ymin) * static_cast<float>(h - win_y_siz) / static_cast<float>(win_y_siz) / 2.0f;
    ymin -= dy;
    ymax += dy;
    win_x_siz = w;
    win_y_siz = h;
  }
  main_win();
  putpaint();
}

void fixaspectratio() {
  detail::fit_rectangle(xmin, xmax, ymin, ymax);
  main_win();
}

void zoom() {
  if (std::abs(xini - xold) > 5.0f && std::abs(yini - yold) > 5.0f) {
    detail::zoom_rectangle(xini, yini, xold, yold);
  } else if (img_opn && !slid_diag && (mouse_function == 2 || mouse_function == 3)) {
    detail::peak_click();
  }
}

void dragtozoom() {
  const float x = message.gx, y = message.gy;
  iwillswap = true;
  putpaint();
  glColor4f(1.0f, 1.0f, 1.0f, 0.1f);
  glBegin(GL_QUADS);
  glVertex2f(x, y);
  glVertex2f(x, yini);
  glVertex2f(xini, yini);
  glVertex2f(xini, y);
  glEnd();
  glColor3f(0.0f, 0.0f, 0.0f);
  glBegin(GL_LINE_LOOP);
  glVertex2f(x, y);
  glVertex2f(x, yini);
  glVertex2f(xini, yini);
  glVertex2f(xini, y);
  glEnd();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  kit::WglSwapBuffers();
  xold = x;
  yold = y;
  iwillswap = false;
}

}  // namespace tessaryne

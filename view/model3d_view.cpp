// view/model3d_view.cpp: the 3D height-field view of the image region inside
// the view window: the region binned to a few hundred thousand cells at
// most, its limits, and the child window with its own message loop (drag to
// turn, wheel to move closer, spin on a timer, the menu of the view, Escape
// or Return to close it).
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/state/global_parameters.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "kit/messages.hpp"
#include "kit/opengl.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "peaks/image_treatment.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/model3d.hpp"
#include "view/opengl_primitives.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr int32_t cmd_save_as = 40032, cmd_print = 40039, cmd_exit = 40041;
constexpr int32_t cmd_method_first = 40050, cmd_method_last = 40055;
constexpr int32_t cmd_light = 40046, cmd_observer = 40047, cmd_scale = 40062, cmd_lowpass = 40061;
constexpr int32_t cmd_colour = 40063, cmd_colour_lines = 40048;
constexpr int32_t cmd_play_high = 40040, cmd_play_medium = 40060, cmd_play_low = 40071;
constexpr int32_t cmd_clockwise = 40073, cmd_anticlockwise = 40074, cmd_stop = 40059, cmd_info = 40078;

void start_spin(float step) {
  stepplayrotation = step;
  kit::WMessageEnable(kit::msg_timer, 1);
  kit::WMessageTimer(30, 1, 1);
}

void choose_colour(int32_t& which) {
  int32_t c = which;
  kit::WSelectColour(c);
  if (kit::WInfoDialog(kit::info_common_exit) == 1) {
    which = c;
    model3d_buildmodel();
    model3d_showmodel();
  }
}

// Returns true when the command closes the window.
bool menu_command(int32_t cmd) {
  if (cmd >= cmd_method_first && cmd <= cmd_method_last) {
    for (int32_t c = cmd_method_first; c <= cmd_method_last; ++c) kit::WMenuSetState(c, kit::menu_checked, c == cmd ? 1 : 0);
    method = cmd - cmd_method_first;
    model3d_showmodel();
    return false;
  }
  switch (cmd) {
    case cmd_save_as: m3d_saveasfile(); break;
    case cmd_print: m3d_printmodel(); break;
    case cmd_exit: return true;
    case cmd_light: dialog_m3d_litpos(); break;
    case cmd_observer: dialog_m3d_obspos(); break;
    case cmd_scale: dialog_m3d_scaling(); break;
    case cmd_lowpass:
      model3d_smooth();
      model3d_buildmodel();
      model3d_showmodel();
      break;
    case cmd_colour: choose_colour(color); break;
    case cmd_colour_lines: choose_colour(colorlines); break;
    case cmd_play_high: start_spin(5.0f); break;
    case cmd_play_medium: start_spin(2.0f); break;
    case cmd_play_low: start_spin(1.0f); break;
    case cmd_clockwise: stepplayrotation = std::fabs(stepplayrotation); break;
    case cmd_anticlockwise: stepplayrotation = -std::fabs(stepplayrotation); break;
    case cmd_stop: kit::WMessageTimer(0, 1, 1); break;
    case cmd_info: dialog_m3d_infomodel(); break;
    default: break;
  }
  return false;
}

}  // namespace

int32_t view_3d_binning(int32_t area) {
  if (area <= 200000) return 1;
  if (area <= 1200000) return 3;
  if (area <= 15000000) return 5;
  return 7;
}

void view_3d(cimage_i32 image) {
  const double a = std::round((static_cast<double>(ymax) - ymin + 1.0) * (static_cast<double>(xmax) - xmin + 1.0));
  const int32_t b = view_3d_binning(a > 2.0e9 ? 2000000000 : static_cast<int32_t>(a));
  const int32_t mr = image.nrow / b, mc = image.ncol / b;
  // The binning fills (n - 1) div b rows and columns; when n is a multiple
  // of b the last row or column stays at zero counts.
  compressed_matrix.assign(static_cast<std::size_t>(std::max(0, mr)) * static_cast<std::size_t>(std::max(0, mc)), 0);
  const image_i32 cm{compressed_matrix.data(), mr, mc};
  if (b == 1) {
    std::copy(image.data, image.data + image.size(), compressed_matrix.begin());
  } else if (mr > 0 && mc > 0) {
    binning_matrix_i(image, b, cm);
  }
  range3d.cell[0] = std::max(1, static_cast<int32_t>((std::lround(ymin) + 1) / b));
  range3d.cell[1] = std::min(static_cast<int32_t>((std::lround(ymax) + 1) / b), mr);
  range3d.cell[2] = std::max(1, static_cast<int32_t>((std::lround(xmin) + 1) / b));
  range3d.cell[3] = std::min(static_cast<int32_t>((std::lround(xmax) + 1) / b), mc);
  if (instrm_loaded) {
    float x1, z1, x2, z2;
    pix_to_mil(lauediff, xmin, ymin, x1, z1);
    pix_to_mil(lauediff, xmax, ymax, x2, z2);
    range3d.lim = {z1, z2, x1, x2};
    vorx::put_line(std::nullopt, vorx::list_directed({" Range: ", range3d.lim[0], range3d.lim[1], range3d.lim[2],
                                                      range3d.lim[3], range3d.cell[0], range3d.cell[1], range3d.cell[2],
                                                      range3d.cell[3]}));
    const int32_t cells = (range3d.cell[3] - range3d.cell[2] + 1) * (range3d.cell[1] - range3d.cell[0] + 1);
    vorx::put_line(std::nullopt, vorx::fmt("(i8,a)", {cells, " pixels"}));
  } else {
    range3d.lim = {ymin, ymax, xmin, xmax};
  }
  bool ok = false;
  init_model3d_i(range3d, cm, ok);
  if (ok) model3d_main();

  // The 3D window drew through a context of its own: the main window's is
  // made current again with its state. Its textures are as they were (each
  // window's context keeps its own, or shares them), so no image is
  // transformed anew for the next repaint.
  setup_ogl();
}

void model3d_open_state() {
  method = 4;
  obsdistance = 20.0f;
  obsangelev = 22.5f;
  obsangrot = -45.0f;
  litdistance = 12.0f;
  litangelev = 45.0f;
  litangrot = 0.0f;
  model3d_obscalcpos();
  model3d_litcalcpos();
  yscale = zscale = 1.0f;
  xscale = (x_max - x_min) / (y_max - y_min);
  press = false;
}

bool model3d_message(int32_t kind, const kit::win_message& msg) {
  if (msg.win != iwin_gl && kind != kit::msg_timer) return false;
  switch (kind) {
    case kit::msg_command: return menu_command(msg.value1);
    case kit::msg_mouse_down:
      if (msg.value1 == kit::mouse_left) {
        kit::WMessageEnable(kit::msg_mouse_up, 1);
        xold = msg.gx;
        yold = msg.gy;
        press = true;
      } else if (msg.value1 == kit::mouse_wheel_up || msg.value1 == kit::mouse_wheel_down) {
        obsdistance = msg.value1 == kit::mouse_wheel_up ? std::min(obsdistance + 1.0f, 30.0f)
                                                        : std::max(obsdistance - 1.0f, 2.0f);
        idist = static_cast<int32_t>(obsdistance);
        model3d_obscalcpos();
        model3d_showmodel();
      }
      return false;
    case kit::msg_mouse_up:
      kit::WMessageEnable(kit::msg_mouse_up, 0);
      press = false;
      return false;
    case kit::msg_mouse_move:
      if (!press) return false;
      obsangrot += (xold - msg.gx) * 180.0f / (igrx_max - igrx_min);
      obsangelev += (yold - msg.gy) * 180.0f / (igry_max - igry_min);
      xold = msg.gx;
      yold = msg.gy;
      while (obsangrot > 180.0f) obsangrot -= 360.0f;
      while (obsangrot < -180.0f) obsangrot += 360.0f;
      if (obsangelev >= 90.0f) obsangelev = 89.9f;
      if (obsangelev <= -90.0f) obsangelev = -89.9f;
      irot = static_cast<int32_t>(obsangrot);
      ielev = static_cast<int32_t>(obsangelev);
      model3d_obscalcpos();
      model3d_showmodel();
      return false;
    case kit::msg_expose:
    case kit::msg_resize: model3d_showmodel(); return false;
    case kit::msg_close_request: return true;
    // The window holds the program until it closes: Escape and Return close
    // it, as they close a dialog.
    case kit::msg_key_down: return msg.value1 == kit::key_escape || msg.value1 == kit::key_return;
    case kit::msg_timer: {
      if (msg.value1 != 1) return false;
      // The spin restarts from -180 (or 180) plus one step, unlike a drag,
      // which wraps by a whole turn.
      float r = obsangrot + stepplayrotation;
      if (r > 180.0f) r = stepplayrotation - 180.0f;
      if (r < -180.0f) r = stepplayrotation + 180.0f;
      obsangrot = r;
      irot = static_cast<int32_t>(r);
      model3d_obscalcpos();
      model3d_showmodel();
      return false;
    }
    default: return false;
  }
}

void model3d_main() {
  const int32_t W = kit::WInfoScreen(kit::info_screen_width), H = kit::WInfoScreen(kit::info_screen_height);
  kit::window_options o;
  o.flags = 39;
  o.x = (W - 20) / 2;
  o.y = H / 8;
  o.width = W / 2;
  o.height = H / 2;
  o.menu = menu_model3d;
  o.title = " OpenGL Laue Images";
  kit::WindowOpenChild(iwin_gl, o);
  kit::WindowSelect(iwin_gl);
  const std::array<int32_t, 5> parts{4500, 1500, 1500, 1500, -1};
  kit::WindowStatusBarParts(parts);
  kit::WMenu(menu_model3d);
  kit::WMenuSetState(40051, kit::menu_enabled, 0);
  kit::WMenuSetState(40055, kit::menu_enabled, 0);
  kit::WindowOutStatusBar(5, "Model 3D");

  // The units are the drawing target's own, and the mouse reports in them:
  // set on the main window instead, they leave the drag steps here in the
  // window's default 0..1 and the view all but still.
  kit::IGrSelect(kit::target_window, iwin_gl);
  kit::IGrColourModel(24);
  kit::IGrArea(0.0f, 0.0f, 1.0f, 1.0f);
  kit::IGrUnits(igrx_min, igry_min, igrx_max, igry_max);
  kit::IGrPalette(0, kit::WRGB(192, 192, 192));
  kit::WFlushBuffer();
  kit::WglSelect(kit::target_window, iwin_gl, 2);

  model3d_open_state();
  for (int32_t c = 40050; c <= 40055; ++c) kit::WMenuSetState(c, kit::menu_checked, c == 40054 ? 1 : 0);
  model3d_smooth();
  model3d_buildmodel();
  model3d_showmodel();
  kit::WMessageEnable(kit::msg_mouse_down, 1);
  kit::WMessageEnable(kit::msg_mouse_move, 1);

  // The mouse reports in the units of the selected target, which the menu's
  // dialogs and hardcopies move elsewhere: it is chosen again on each round.
  kit::dialog_loop loop;
  loop.before_wait = [] { kit::IGrSelect(kit::target_window, iwin_gl); };
  loop.message = model3d_message;
  kit::run_dialog_loop(loop, event, message);

  kit::WMessageTimer(0, 1, 1);
  kit::WglSelect(0);
  kit::WindowCloseChild(iwin_gl);
  kit::WMessageEnable(kit::msg_mouse_up, 1);
  kit::IGrSelect(kit::target_window, 0);
}

}  // namespace tessaryne

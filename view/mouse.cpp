// view/mouse.cpp: the mouse tool of the main window with its check marks
// and cursor, the orientation-spot mode, and the press, move and release
// handlers: canvas drag, zoom by drag or around a click, peak clicks, the
// pick of a calculated spot, and the points of a profile cut.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "peaks/image_treatment.hpp"
#include "peaks/peak_search.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/profile_cut.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace detail {

void cursor_rule() {
  const int32_t kind = kit::WInfoDrawable(kit::drawable_kind);
  const int32_t handle = kit::WInfoDrawable(kit::drawable_handle);
  kit::IGrSelect(kit::target_window, kit::main_window);
  int32_t shape = -1;
  if (moveear)
    shape = 2002;
  else if (!img_opn || cortar || orient_m)
    shape = kit::cursor_arrow;
  else if (mouse_function == 0)
    shape = 2001;
  else if (mouse_function == 1)
    shape = 2003;
  else if (mouse_function == 2 || mouse_function == 3)
    shape = 2004;
  if (shape >= 0) kit::WCursorShape(shape);
  if (kind > 0) kit::IGrSelect(kind, handle);
}

// How far from a marked peak a click still reaches it, in image pixels: as
// far as its marker is drawn, and never less than a few pixels of the
// screen, so that a peak of an image shown whole (several image pixels to
// one of the screen) can be hit.
int32_t click_reach() {
  const float per_screen_pixel = win_x_siz > 0 ? std::abs(xmax - xmin) / static_cast<float>(win_x_siz) : 1.0f;
  const float reach = std::max({2.0f, static_cast<float>(circl_siz), std::ceil(6.0f * per_screen_pixel)});
  return static_cast<int32_t>(std::min(reach, 200.0f));
}

// The marked pixel (peak, selected peak or satellite) nearest the snap
// position within the reach, if any.
bool nearest_mark(const mask_i8& mask, int32_t reach, int32_t& row, int32_t& col) {
  int64_t best = -1;
  for (int32_t c = xnm - reach; c <= xnm + reach; ++c)
    for (int32_t r = ynm - reach; r <= ynm + reach; ++r) {
      if (!mask.inside(r, c)) continue;
      const int8_t m = mask(r, c);
      if (m != mask_peak && m != mask_selected && m != mask_satellite) continue;
      const int64_t d = int64_t{r - ynm} * (r - ynm) + int64_t{c - xnm} * (c - xnm);
      if (best < 0 || d < best) {
        best = d;
        row = r;
        col = c;
      }
    }
  return best >= 0;
}

// One pixel of the peak mask a click changed, and its new value.
struct mark_change {
  int32_t row, col;
  int8_t now;
};

// The peak list after one changed pixel: a mark taken away takes its peak
// (the peak on that pixel) out; a peak marked again (or made a satellite)
// stays as it was but for its satellite flag; a new mark is a new peak.
void follow_mark(cimage_i32 image, peak_list_type& list, const mark_change& change) {
  const auto on_pixel = [&](const peak_type& p) {
    return std::lround(p.pos[0]) == change.row && std::lround(p.pos[1]) == change.col;
  };
  std::vector<peak_type>& peaks = list.peak;
  peaks.resize(static_cast<std::size_t>(std::clamp<int32_t>(list.n, 0, static_cast<int32_t>(peaks.size()))));
  const auto at = std::find_if(peaks.begin(), peaks.end(), on_pixel);
  if (change.now == mask_none) {
    peaks.erase(std::remove_if(peaks.begin(), peaks.end(), on_pixel), peaks.end());
  } else if (at != peaks.end()) {
    at->satellite = change.now == mask_satellite;
  } else {
    // A new peak, where the click put it, among the others by its counts.
    peak_type p;
    p.pos = {static_cast<float>(change.row), static_cast<float>(change.col)};
    p.cdm = p.pos;
    p.intensity = static_cast<float>(image(change.row, change.col));
    p.satellite = change.now == mask_satellite;
    const auto before =
        std::find_if(peaks.begin(), peaks.end(), [&](const peak_type& q) { return q.intensity < p.intensity; });
    peaks.insert(before, p);
  }
  list.n = static_cast<int32_t>(peaks.size());
}

// With add false (the calculated spots are shown and the click also picks
// one of them) a click away from every peak adds none. The image's peak
// list follows the pixels the click changed, one peak for each; every other
// peak keeps what its search measured: its position to a fraction of a
// pixel, its ellipse, its integrated intensity and its place in the list.
bool peak_click(bool add) {
  if (img_n < 1 || img_n > mask2d.nimg() || img_n > data2d.nimg() || img_n > peak_list.size()) return false;
  mask_i8 mask = mask2d.plane(img_n);
  std::vector<mark_change> changes;
  const auto set = [&](int32_t r, int32_t c, int8_t v) {
    mask(r, c) = v;
    changes.push_back({r, c, v});
  };
  // Pixels of the square that lie off the image are passed over.
  for (int32_t c = xnm - 2; c <= xnm + 2; ++c)
    for (int32_t r = ynm - 2; r <= ynm + 2; ++r) {
      if (!mask.inside(r, c)) continue;
      const int8_t m = mask(r, c);
      if (m == mask_peak || m == mask_satellite) {
        set(r, c, mask_selected);
        peaks_found = true;
      } else if (m == mask_selected) {
        set(r, c, mask_none);
      }
    }
  // Beyond the square the click acts on the one peak nearest to it.
  int32_t r = 0, c = 0;
  if (changes.empty() && nearest_mark(mask, click_reach(), r, c)) {
    set(r, c, mask(r, c) == mask_selected ? mask_none : mask_selected);
    peaks_found = true;
  }
  if (changes.empty()) {
    if (!add || !mask.inside(ynm, xnm)) return false;
    set(ynm, xnm, mouse_function == 3 ? mask_satellite : mask_peak);
    peaks_found = true;
  }
  peak_list_type& list = peak_list(img_n);
  for (const mark_change& change : changes) follow_mark(std::as_const(data2d).plane(img_n), list, change);
  kxl_file_cond[2] = 0;
  kxl_file_cond[3] = 0;
  kxl_file_cond[4] = 1;
  kxl_file_cond[5] = 1;
  putpaint();
  return true;
}

}  // namespace detail

void setmousefunction(int32_t code) {
  mouse_function = code;
  for (int32_t item : {40130, 40131, 40020, 40127, 40161}) kit::WMenuSetState(item, kit::menu_checked, 0);
  switch (code) {
    case 0: kit::WMenuSetState(40130, kit::menu_checked, 1); break;
    case 1: kit::WMenuSetState(40131, kit::menu_checked, 1); break;
    case 2:
      kit::WMenuSetState(40020, kit::menu_checked, 1);
      kit::WMenuSetState(40127, kit::menu_checked, 1);
      break;
    case 3: kit::WMenuSetState(40161, kit::menu_checked, 1); break;
    default: break;
  }
  detail::cursor_rule();
}

void setcursor() { detail::cursor_rule(); }

void orient_flags() {
  zoomear = moveear = peakear = inicut = cortar = ini_bend = ini_bend_drag = false;
  if (drag_orient) {
    drag_orient = false;
    return;
  }
  orient_m = true;
}

void xy_in_win(bool& inside) {
  const float x = message.gx, y = message.gy;
  inside = img_opn && xmin <= x && x <= xmax && ymin <= y && y <= ymax;
}

void mainwindowmousedown(float x, float y) {
  xini = xold = x;
  yini = yold = y;
  main_win();
  if (cortar) {
    kit::WDialogSelect(fields::linear_profile::dialog);
    kit::WDialogGetTrackbar(fields::linear_profile::thickness, bezier_thicknes);
    if (bezier_thicknes == 0) bezier_thicknes = 1;
    main_win();
    if (ini_bend) {
      ini_bend_drag = true;
      calc_curv_points(xold, yold, x1_curv, y1_curv, x2_curv, y2_curv, x_bezier, y_bezier);
      x_pline = xold;
      y_pline = yold;
      putpaint();
      paint_bezier_cut(x_bezier, y_bezier);
    } else {
      inicut = true;
      if (!slid_diag && hkl_mask.allocated()) std::fill(hkl_mask.data(), hkl_mask.data() + hkl_mask.size(), 0);
    }
  } else if (orient_m) {
    x_ini_or = x_nr;
    y_ini_or = y_nr;
    inioriennt = true;
  } else {
    switch (mouse_function) {
      case 0: moveear = true; break;
      case 1: zoomear = true; break;
      case 2:
      case 3: peakear = true; break;
      default: break;
    }
  }
  detail::cursor_rule();
}

void mainwindowmousemove() {
  const float x = message.gx, y = message.gy;
  if (zoomear) {
    dragtozoom();
  } else if (moveear) {
    xdragoffset = xini - x;
    ydragoffset = yini - y;
    putpaint();
  } else if (inicut) {
    xold = x;
    yold = y;
    putpaint();
    pushcut_2nd_part(x - xini, y - yini);
  } else if (ini_bend_drag) {
    calc_curv_points(x, y, x1_curv, y1_curv, x2_curv, y2_curv, x_bezier, y_bezier);
    x_pline = xold = x;
    y_pline = yold = y;
    paint_bezier_cut(x_bezier, y_bezier);
    putpaint();
  } else if (inioriennt && slid_diag) {
    x_to_move = x_nr;
    y_to_move = y_nr;
  }
}

void mainwindowmouseup() {
  using vorx::fmt;
  const float x = message.gx, y = message.gy;
  if (zoomear) {
    zoomear = false;
    zoom();
  } else if (peakear) {
    peakear = false;
    bool clicked = false;
    if (std::abs(y - yini) <= 5.0f && std::abs(x - xini) <= 5.0f && img_opn) {
      // While the calculated spots are shown a click picks the nearest of
      // them; one on a peak marks that peak too (a nodal spot is marked so
      // with the orienting window open).
      if (mouse_function == 2 || mouse_function == 3) clicked = detail::peak_click(!slid_diag);
      if (slid_diag) get_nearest_indexed_peak(x, y, current_reflection);
    }
    if (!clicked) putpaint();
  } else if (moveear) {
    xmin += xdragoffset;
    xmax += xdragoffset;
    ymin += ydragoffset;
    ymax += ydragoffset;
    moveear = false;
    xdragoffset = ydragoffset = 0.0f;
    main_win();
    putpaint();
  } else if (inicut) {
    x1_curv = xini;
    y1_curv = yini;
    x2_curv = xold;
    y2_curv = yold;
    xm_curv = (xini + xold) / 2.0f;
    ym_curv = (yini + yold) / 2.0f;
    inicut = false;
    ini_bend = true;
  } else if (ini_bend_drag) {
    calc_curv_points(xold, yold, x1_curv, y1_curv, x2_curv, y2_curv, x_bezier, y_bezier);
    ini_bend_drag = false;
    ini_bend = false;
  } else if (inioriennt) {
    putpaint();
    inioriennt = false;
    orient_m = false;
    x_to_move = x_nr;
    y_to_move = y_nr;
    if (x_ini_or == x_nr && y_ini_or == y_nr) {
      drag_orient = true;
      near_mouse_r_vec = tmp_near_mouse_r_vec;
      detail::say(fmt("(a,3f8.3)", {"=> Vector used as rotation axis: ", near_mouse_r_vec[0], near_mouse_r_vec[1],
                                    near_mouse_r_vec[2]}));
    } else {
      detail::say("=> Selected two calculated spots");
      detail::say(fmt("(a,2f8.3)", {"=> x_ini_or,  y_ini_or = ", x_ini_or, y_ini_or}));
      detail::say(fmt("(a,2f8.3)", {"=> x_to_move, y_to_move = ", x_to_move, y_to_move}));
      detail::say("=> Don't move the mouse when clicking!");
    }
  }
  detail::cursor_rule();
}

void mainwindowlocalzoom(float x, float y) {
  const int32_t tool = mouse_function;
  setmousefunction(1);
  const float hx = std::min((xmax - xmin) / 5.0f, 180.0f), hy = std::min((ymax - ymin) / 5.0f, 180.0f);
  xini = x - hx;
  xold = x + hx;
  yini = y - hy;
  yold = y + hy;
  zoomear = false;
  if (std::abs(xini - xold) > 5.0f && std::abs(yini - yold) > 5.0f) detail::zoom_rectangle(xini, yini, xold, yold);
  setmousefunction(tool);
  xini = yini = xold = yold = 0.0f;
}

}  // namespace tessaryne

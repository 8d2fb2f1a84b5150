// view/repaint.cpp: the repaint of the main window: the front page without
// images; with images the texture of the current image over the view
// window, then the observed peaks, the calculated spots, the excluded
// regions and the profile-cut band, shown by one buffer swap.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "kit/graphics.hpp"
#include "kit/model.hpp"
#include "kit/opengl.hpp"
#include "kit/windows.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/simulation/spot_map.hpp"
#include "peaks/image_treatment.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/profile_cut.hpp"
#include "view/opengl_primitives.hpp"
#include "view/window_detail.hpp"
#include "app/utilities.hpp"
#include "app/version.hpp"
#include "vorx/text_math/fixed_text.hpp"

namespace tessaryne {

namespace {

// A marker in the colour of the image's background would not be seen (black
// markers on the default black theme): it is drawn in the theme's colour of
// the brightest level instead. The stored colour stays as the user chose it.
peaktype seen_on_theme(peaktype p) {
  const int32_t theme = setting(set_color_theme).int_value;
  int32_t r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
  red_green_blue(0.0f, r0, g0, b0, theme);
  red_green_blue(1.0f, r1, g1, b1, theme);
  if (std::abs(p.red - r0) + std::abs(p.green - g0) + std::abs(p.blue - b0) < 96) {
    p.red = r1;
    p.green = g1;
    p.blue = b1;
  }
  return p;
}

peaktype style_from_setting(int32_t position) {
  peaktype p;  // red, green, blue, alpha 0, style 1 until the text is read
  p.peakcreatefromfreeformat(setting(position).text_value);
  return seen_on_theme(p);
}

// The colour of a peak marked by a click (a nodal spot): of a few plain
// colours, the one farthest from every level of the theme, so that it shows
// on the background and on the brightest spot alike.
std::array<float, 4> marked_colour() {
  const int32_t theme = setting(set_color_theme).int_value;
  static constexpr int32_t candidates[][3] = {{255, 0, 0}, {0, 0, 255}, {0, 200, 0}, {255, 0, 255}, {0, 255, 255}};
  int32_t best = 0, best_distance = -1;
  for (int32_t k = 0; k < 5; ++k) {
    int32_t nearest = 3 * 255;
    for (float level : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      int32_t r = 0, g = 0, b = 0;
      red_green_blue(level, r, g, b, theme);
      nearest = std::min(nearest, std::abs(r - candidates[k][0]) + std::abs(g - candidates[k][1]) +
                                      std::abs(b - candidates[k][2]));
    }
    if (nearest > best_distance) {
      best_distance = nearest;
      best = k;
    }
  }
  return {candidates[best][0] / 255.0f, candidates[best][1] / 255.0f, candidates[best][2] / 255.0f, 1.0f};
}

// The first row from `from` to `to` (from 1) whose mask byte is set, or
// to + 1. A mask is almost all zeros: eight bytes are passed over at a time,
// so that a repaint of a 4000 x 2000 view does not spend its time reading
// the empty pixels one by one.
int32_t next_marked(const int8_t* col, int32_t from, int32_t to) {
  int32_t y = from;
  for (; y + 7 <= to; y += 8) {
    uint64_t eight = 0;
    std::memcpy(&eight, col + (y - 1), sizeof eight);
    if (eight != 0) break;
  }
  for (; y <= to; ++y)
    if (col[y - 1] != 0) return y;
  return to + 1;
}

void set_colour(const peaktype& p) {
  const std::array<float, 4> c = p.peakgetoglcolor();
  glColor4fv(c.data());
}

void draw_front_page() {
  kit::IGrFillPattern(kit::fill_solid);
  kit::IGrSelect(kit::target_window, kit::main_window);
  kit::IGrPalette(0, kit::WRGB(191, 191, 191));
  kit::IGrArea(0.0f, 0.0f, 1.0f, 1.0f);
  kit::IGrUnits(0.0f, 0.0f, 1.0f, 1.0f);
  kit::IGrAreaClear();
  win_x_siz = kit::WInfoDrawable(kit::drawable_width);
  win_y_siz = kit::WInfoDrawable(kit::drawable_height);
  if (win_x_siz > 0 && win_y_siz > 0) {
    const float hx = 400.0f / static_cast<float>(win_x_siz), hy = 237.0f / static_cast<float>(win_y_siz);
    kit::IGrArea(0.5f - hx, 0.5f - hy, 0.5f + hx, 0.5f + hy);
    kit::IGrLoadImage(std::string(vorx::trim_right(morvatine_directory)) + "bg.png");
  }
  kit::IGrArea(0.0f, 0.0f, 1.0f, 1.0f);
  kit::IGrColour("Blue");
  kit::WGrTextFont(102, 0.018f, 0.07f);
  kit::IGrPlotMode(kit::plot_normal);
  kit::WGrTextOrientation(1, 0.0f);
  kit::WGrTextString(0.5f, 0.25f, vorx::trim_right(compilation_type));
  kit::WGrTextString(0.5f, 0.15f,
                     "Version: " + std::string(vorx::trim_right(version)) + " (" +
                         std::string(vorx::trim_right(date_version)) + ")");
  kit::WGrTextFont(102, 0.01f, 0.045f);
  kit::WGrTextString(0.5f, 0.10f, "SVN Version: " + std::string(revision_date));
}

}  // namespace

// The title says which image is shown, wherever the pointer is.
void detail::image_in_title() {
  if (title_holds > 0 || !kit::state().windows.count(kit::main_window)) return;
  std::string title = "Tessaryne";
  if (img_opn && img_n >= 1 && img_n <= n_img) {
    title += " - image " + std::to_string(img_n) + " of " + std::to_string(n_img);
    if (img_n <= file_im.size()) title += ": " + std::string(vorx::trim_right(file_im(img_n)));
    if (const std::string_view why = image_unread_reason(job(), img_n); !why.empty())
      title += " - NOT READ (" + std::string(why) + ")";
  }
  kit::WindowTitle(kit::main_window, title);
}

title_hold::title_hold() { ++title_holds; }

title_hold::~title_hold() {
  if (--title_holds == 0) detail::image_in_title();
}

namespace {

void end_of_repaint() {
  detail::image_in_title();
  repaint = true;
  xnr_old = xmin - 50.0f;
  ynr_old = ymin - 50.0f;
}

// The straight band of a cut from a to b with half width w; no direction
// when both ends coincide, and then nothing is drawn.
bool straight_band(float xa, float ya, float xb, float yb, float w, double (&q)[4][2], float& nx, float& ny) {
  const float dx = xa - xb, dy = ya - yb;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0f)) return false;
  nx = -dy / len;
  ny = dx / len;
  const double ox = static_cast<double>(-dy * w / len), oy = static_cast<double>(dx * w / len);
  q[0][0] = xa + ox, q[0][1] = ya + oy;
  q[1][0] = xb + ox, q[1][1] = yb + oy;
  q[2][0] = xb - ox, q[2][1] = yb - oy;
  q[3][0] = xa - ox, q[3][1] = ya - oy;
  return true;
}

void draw_band(const double (&q)[4][2]) {
  glColor3f(0.0f, 0.0f, 0.0f);
  glBegin(GL_LINE_LOOP);
  for (const auto& v : q) glVertex2d(v[0], v[1]);
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
}

}  // namespace

void front_f() { draw_front_page(); }

void main_win() {
  kit::IGrSelect(kit::target_window, kit::main_window);
  kit::IGrFillPattern(kit::fill_solid);
  kit::IGrUnits(xmin, ymin, xmax, ymax);
}

void putpaint() {
  // Without a texture that could be built the window has nothing but the
  // front page to show; asking paint for one would come straight back here.
  const bool drawable = img_opn && imageflags.allocated() && currentimage >= 1 &&
                        currentimage <= imageflags.size() && currentimage <= textures.size();
  if (!drawable) {
    draw_front_page();
    end_of_repaint();
    return;
  }
  std::array<peaktype, 4> exp_style;
  for (int32_t k = 0; k < 4; ++k) exp_style[static_cast<std::size_t>(k)] = style_from_setting(set_peak_exp1 + k);
  if (!imageflags(currentimage)) {
    paint(currentimage);
    return;
  }

  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glViewport(0, 0, win_x_siz, win_y_siz);
  if (!blockortho) updateoglcoords(xmin, xmax, ymin, ymax, xdragoffset, ydragoffset);
  glMatrixMode(GL_MODELVIEW);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawBuffer(GL_FRONT_AND_BACK);
  glLoadIdentity();
  glDrawBuffer(GL_BACK);
  glClear(GL_COLOR_BUFFER_BIT);

  // The image quad: pixel (c, r) of the full image covers c +- 0.5, r +- 0.5
  // whatever the size of the display copy.
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, textures(currentimage));
  const float s = static_cast<float>(ncolsmall) / static_cast<float>(std::max(paint_x, 1));
  const float t = static_cast<float>(nrowsmall) / static_cast<float>(std::max(paint_y, 1));
  const float top = static_cast<float>(nrow) + 0.5f, right = static_cast<float>(ncol) + 0.5f;
  glBegin(GL_POLYGON);
  glTexCoord2f(0.0f, t);
  glVertex2f(0.5f, top);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.5f, 0.5f);
  glTexCoord2f(s, 0.0f);
  glVertex2f(right, 0.5f);
  glTexCoord2f(s, t);
  glVertex2f(right, top);
  glEnd();
  glDisable(GL_TEXTURE_2D);

  // An image whose file could not be read keeps its place, crossed out, so
  // that its empty counts are not taken for an image.
  if (!image_unread_reason(job(), currentimage).empty()) {
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(right, top);
    glVertex2f(0.5f, top);
    glVertex2f(right, 0.5f);
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(right, 0.5f);
    glVertex2f(right, top);
    glVertex2f(0.5f, top);
    glEnd();
    oglsetdefaultcolor();
  }

  // Observed peaks of the shown image, inside the view window.
  if (img_n >= 1 && img_n <= mask2d.nimg() && mask2d.nrow() == nrow && mask2d.ncol() == ncol) {
    const cmask_i8 mask = std::as_const(mask2d).plane(img_n);
    const int32_t c0 = std::max(static_cast<int32_t>(xmin), 1), c1 = std::min(static_cast<int32_t>(xmax), ncol);
    const int32_t r0 = std::max(static_cast<int32_t>(ymin), 1), r1 = std::min(static_cast<int32_t>(ymax), nrow);
    const float siz = static_cast<float>(circl_siz);
    const peaktype& p1 = exp_style[0];
    const peaktype& p2 = exp_style[1];
    // A marked peak's cross and ring reach at least a few screen pixels
    // beyond the spot, however small the markers are set and however far
    // the view is zoomed out.
    const float per_screen_pixel = win_x_siz > 0 ? (xmax - xmin) / static_cast<float>(win_x_siz) : 1.0f;
    const float marked_siz = std::max(siz, 7.0f * per_screen_pixel);
    const std::array<float, 4> marked = marked_colour();
    for (int32_t x = c0; x <= c1; ++x) {
      const int8_t* col = mask.col(x);
      for (int32_t y = next_marked(col, r0, r1); y <= r1; y = next_marked(col, y + 1, r1)) {
        const int8_t m = col[y - 1];
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        if (m == 1 || m == 2) {
          set_colour(p1);
          oglshape(fx, fy, siz, false, p1.style);
          if (m == 2) {
            glColor4fv(marked.data());
            oglcross(fx, fy, marked_siz, false);
            oglshape(fx, fy, 1.5f * marked_siz, false, p1.style);
          }
        } else if (m == 5) {
          set_colour(p2);
          oglshape(fx, fy, siz, false, p2.style);
        }
        if (complete_mask) {
          if (m == 3) oglcross(fx, fy, 0.25f, false);
          if (m == 4) oglplus(fx, fy, 0.25f, false);
          if (m == 5) oglrect(fx, fy, 0.2f, false);
        }
      }
    }
    // A saturated peak gets a red square around its marker: its counts are
    // a lower bound.
    if (img_n <= peak_list.size()) {
      const peak_list_type& pl = peak_list(img_n);
      glColor3f(1.0f, 0.0f, 0.0f);
      for (int32_t k = 0; k < std::min<int32_t>(pl.n, static_cast<int32_t>(pl.peak.size())); ++k) {
        const peak_type& p = pl.peak[static_cast<std::size_t>(k)];
        if (!p.saturated) continue;
        const float fx = p.pos[1], fy = p.pos[0];
        if (fx >= xmin && fx <= xmax && fy >= ymin && fy <= ymax) oglrect(fx, fy, 2.0f * siz, false);
      }
    }
    oglsetdefaultcolor();
  }

  // An image not read has no spots to compare: its crossed-out place gets
  // no calculated pattern either.
  if (slid_diag && image_unread_reason(job(), currentimage).empty()) paint_calc(ref_lst);

  if (showexcluded) paint_exclud_region_fig();

  if (cortar) repaintcut();

  if (!iwillswap) {
    kit::WglSwapBuffers();
    kit::WFlushBuffer();
  }
  end_of_repaint();
}

void movepaint() {
  xdragoffset = xini - message.gx;
  ydragoffset = yini - message.gy;
  putpaint();
}

void oglrectangle(float x1, float y1, float x2, float y2, float& nx, float& ny) {
  double q[4][2];
  if (straight_band(x1, y1, x2, y2, static_cast<float>(bezier_thicknes), q, nx, ny)) draw_band(q);
}

void paint_calculated_mask() {
  if (!slid_diag || !hkl_mask.allocated()) return;
  kit::IGrColourN(kit::WRGB(111, 255, 111));
  kit::IGrFillPattern(kit::fill_hollow);
  kit::IGrPlotMode(kit::plot_xor);
  const float s = static_cast<float>(circl_siz);
  for (int32_t i = 1; i <= std::min(ncol, hkl_mask.ncol()); ++i)
    for (int32_t j = 1; j <= std::min(nrow, hkl_mask.nrow()); ++j)
      if (hkl_mask(j, i) != 0) {
        const float fi = static_cast<float>(i), fj = static_cast<float>(j);
        kit::IGrRectangle(fi - s, fj + s, fi + s, fj - s);
      }
  kit::IGrPlotMode(kit::plot_normal);
}

void paint_calc(laue_ref_list_type& list) {
  std::array<peaktype, 7> st;  // nuclear, magnetic 1..4, twin 2, twin 3
  st[0] = style_from_setting(set_peak_calc_nuc);
  for (int32_t k = 0; k < 4; ++k) st[static_cast<std::size_t>(1 + k)] = style_from_setting(set_peak_calc_mag1 + k);
  st[5] = style_from_setting(set_peak_twin2);
  st[6] = style_from_setting(set_peak_twin3);

  // The ownership map, built as the integration builds its own: from the
  // instrument in force on the image shown, each pixel to the first order
  // of the harmonics on it. A spot off the image is not drawn at its edge.
  const laue_diffractometer_type& inst = instrument_in_force(job(), img_n);
  std::vector<spot_pixel> at;
  build_spot_map(inst, list, nrow, ncol, hkl_mask, &at);
  if (!hkl_mask.allocated()) return;
  const float siz = static_cast<float>(circl_siz);
  oglplus(inst.xo, inst.zo, 2.0f * siz, false);

  for (std::size_t k = 0; k < at.size(); ++k) {
    const auto i = static_cast<int32_t>(k + 1);
    laue_ref_type& ref = list.reflection(i);
    x_milm = ref.x;
    z_milm = ref.z;
    if (show_multip) laue_mult(inst, spg, ref);
    if (!at[k].on_image() || hkl_mask(at[k].row, at[k].col) != i) continue;
    const bool highlight = i == selectedcalcpst;
    const int32_t kv = ref.kvec_index;
    const peaktype* p = nullptr;
    if (kv != 0) {
      const int32_t m = ((kv - 1) % 4 + 4) % 4;
      p = &st[static_cast<std::size_t>(1 + m)];
    } else if (ref.domain < 2) {
      p = &st[0];
    } else if (ref.domain == 2) {
      p = &st[5];
    } else {
      // Domains above 3 have no style of their own: they share the last twin's.
      p = &st[6];
    }
    set_colour(*p);
    const float fx = static_cast<float>(at[k].col), fz = static_cast<float>(at[k].row);
    oglshape(fx, fz, siz, highlight, p->style);
    if (show_multip) {
      const int32_t m = ref.multiplicity;
      if (m == 2 || m >= 4) oglcross(fx, fz, 1.5f * siz, highlight);
      if (m >= 3) oglbigcross(fx, fz, siz, highlight);
    }
  }
  oglsetdefaultcolor();
}

}  // namespace tessaryne

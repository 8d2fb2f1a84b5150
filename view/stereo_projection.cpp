// view/stereo_projection.cpp: the stereogram of the scattering vectors of
// the current image's peaks and of the calculated reflections, drawn into
// the three picture fields of the "Stereographic Projection" window.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "view/main_window.hpp"
#include "view/stereo_projection.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// half is half the side length, in the units set by IGrUnits, not in pixels.
void square(float x, float y, float half) { kit::IGrRectangle(x - half, y - half, x + half, y + half); }

// Colour of a domain in the first and in the third field.
int32_t colour_first(int32_t domain) {
  switch (domain) {
    case 1: return kit::WRGB(0, 255, 0);
    case 2: return kit::WRGB(255, 0, 0);
    case 3: return kit::WRGB(0, 0, 255);
    default: return kit::WRGB(111, 111, 0);
  }
}
// The same domain has different colours in the two fields: domain 1 is green in colour_first and
// (111, 111, 0) here.
int32_t colour_third(int32_t domain) {
  switch (domain) {
    case 1: return kit::WRGB(111, 111, 0);
    case 2: return kit::WRGB(0, 0, 255);
    case 3: return kit::WRGB(0, 255, 0);
    default: return kit::WRGB(255, 0, 0);
  }
}

}  // namespace

// Projects along the y axis; the length of v does not matter. The absolute value of v[1] folds
// both hemispheres into one, so theta stays within 0 to 90 degrees and the point within the unit
// circle. (0, 1, 0) falls on the centre, (1, 0, 0) on the rim at (1, 0), and (1, 1, 0) at about
// (0.414, 0).
void get_stproj_recvec(const vorx::vec3f& v, float& xs, float& ys) {
  const float theta = std::atan2(std::sqrt(v[2] * v[2] + v[0] * v[0]), std::fabs(v[1]));
  const float t = std::tan(theta / 2.0f);
  const float phi = std::atan2(v[2], v[0]);
  xs = t * std::cos(phi);
  ys = t * std::sin(phi);
}

// Rebuilds the observed points from the peak mask of the current image for paint_stereo_projection
// to draw. If the image or its mask is not available, the earlier lists stay as they were.
void calc_stereo(const laue_diffractometer_type& instrument, const detector_distortion& distortion) {
  if (!img_opn || img_n < 1 || img_n > mask2d.nimg()) return;
  const cmask_i8 mask = std::as_const(mask2d).plane(img_n);
  exp_dpos.clear();
  for (int32_t z = 1; z <= mask.nrow; ++z)
    for (int32_t x = 1; x <= mask.ncol; ++x) {
      // Each marked pixel gives a point of its own, so a peak marked over several pixels appears
      // as several points.
      const int8_t m = mask(z, x);
      if (m != mask_peak && m != mask_selected && m != mask_satellite) continue;
      stereo_point p;
      pix_to_mil(instrument, static_cast<float>(x), static_cast<float>(z), p.x, p.y);
      // The correction works in place on an (x, z) pair, hence the copy out and back. It must come
      // before the projection, which derives the direction from the detector position.
      std::array<float, 2> xz{p.x, p.y};
      undistort_position(instrument, distortion, xz);
      p.x = xz[0];
      p.y = xz[1];
      exp_dpos.push_back(p);
    }
  nun_ex_p = static_cast<int32_t>(exp_dpos.size());
  // Given the same length as exp_dpos, so that entry k of both lists belongs to the same pixel.
  exp_proy.assign(exp_dpos.size(), stereo_point{});
  for (std::size_t k = 0; k < exp_dpos.size(); ++k)
    get_xy_stereo_proy_from_xz(instrument, exp_dpos[k].x, exp_dpos[k].y, exp_proy[k].x, exp_proy[k].y);
}

// number is the reflection to mark, counted from 1, with -1 for none. The first picture is
// composed in a bitmap, the other two are drawn directly; all use the lists left by earlier
// calculations.
void paint_stereo_projection(int32_t number) {
  if (!view_stereo || !img_opn) return;
  kit::WDialogSelect(fields::stereo::dialog);
  kit::IGrSelect(kit::target_field, fields::stereo::projection);
  const int32_t w = kit::WInfoDrawable(kit::drawable_width), h = kit::WInfoDrawable(kit::drawable_height);
  kit::IGrColourModel(24);
  kit::IGrFillPattern(kit::fill_solid);
  kit::IGrPlotMode(kit::plot_normal);
  // The bitmap follows the size of the field, and the lower limit of 1 keeps a collapsed field
  // from asking for an empty one.
  kit::WBitmapResize(stereo_mem_bmp, std::max(w, 1), std::max(h, 1));
  kit::IGrSelect(kit::target_bitmap, stereo_mem_bmp);
  kit::IGrAreaClear();
  // These limits just enclose the unit circle into which get_stproj_recvec projects.
  kit::IGrUnits(-1.0f, -1.0f, 1.0f, 1.0f);
  kit::IGrColourN(kit::WRGB(0, 0, 0));
  // While the orientation is being dragged, the held scattering vector gets a square three times
  // the usual size; its position stays in x_rot and y_rot.
  if (drag_orient) {
    get_stproj_recvec(near_mouse_r_vec, x_rot, y_rot);
    square(x_rot, y_rot, 3.0f * siz_pnt_cal);
  }
  // The count is kept apart from the list, so the smaller of the two bounds the loop.
  const int32_t n_exp = std::min<int32_t>(nun_ex_p, static_cast<int32_t>(exp_proy.size()));
  for (int32_t n = 0; n < n_exp; ++n) {
    kit::IGrPoint(exp_proy[static_cast<std::size_t>(n)].x, exp_proy[static_cast<std::size_t>(n)].y);
    square(exp_proy[static_cast<std::size_t>(n)].x, exp_proy[static_cast<std::size_t>(n)].y, siz_pnt_exp);
  }
  const int32_t n_cal = std::min<int32_t>(n_r_cal, static_cast<int32_t>(calc_proy.size()));
  if (n_cal > 0) {
    int32_t colour = kit::WRGB(255, 0, 0), domain = calc_proy[0].domain;
    for (int32_t i = 1; i <= n_cal; ++i) {
      const stereo_point& p = calc_proy[static_cast<std::size_t>(i - 1)];
      if (p.domain != domain) {
        colour = colour_first(p.domain);
        domain = p.domain;
      }
      kit::IGrColourN(colour);
      kit::IGrPoint(p.x, p.y);
      square(p.x, p.y, siz_pnt_cal);
      // A second, slightly larger square frames the chosen reflection. i counts from 1 like
      // number, while the list is read at i - 1.
      if (p.flags[0] == 0 && i == number) square(p.x, p.y, siz_pnt_cal + 0.01f);
    }
  }
  kit::WDialogSelect(fields::stereo::dialog);
  kit::IGrSelect(kit::target_field, fields::stereo::projection);
  kit::IGrPlotMode(kit::plot_normal);
  // Only the finished picture reaches the field, after the drawing target has been switched back
  // from the bitmap.
  kit::WBitmapPut(stereo_mem_bmp, 0, 0);

  kit::IGrSelect(kit::target_field, fields::stereo::observed);
  kit::IGrUnits(-1.0f, -1.0f, 1.0f, 1.0f);
  kit::IGrColourN(kit::WRGB(0, 0, 0));
  kit::IGrAreaClear();
  for (int32_t n = 0; n < n_exp; ++n)
    kit::IGrPoint(exp_proy[static_cast<std::size_t>(n)].x, exp_proy[static_cast<std::size_t>(n)].y);

  kit::IGrSelect(kit::target_field, fields::stereo::calculated);
  kit::IGrUnits(-1.0f, -1.0f, 1.0f, 1.0f);
  kit::IGrAreaClear();
  kit::IGrColourN(kit::WRGB(255, 0, 0));
  // Placed after the clearing, so that an empty list still leaves a blank field. The reflection
  // text then keeps its earlier content.
  if (n_cal <= 0) return;
  // The first run of points is red whatever its domain; colour_third is asked only where the
  // domain changes. Domains 1, 1, 2, 3 come out red, red, blue, green.
  int32_t colour = kit::WRGB(255, 0, 0), domain = calc_proy[0].domain;
  for (int32_t i = 1; i <= n_cal; ++i) {
    const stereo_point& p = calc_proy[static_cast<std::size_t>(i - 1)];
    if (p.domain != domain) {
      colour = colour_third(p.domain);
      domain = p.domain;
    }
    kit::IGrColourN(colour);
    // Points with a nonzero first flag are left out here, though the first field does draw them.
    if (p.flags[0] == 0) kit::IGrPoint(p.x, p.y);
  }
  // number is checked again because it now indexes ref_lst, not calc_proy. Out of range, the text
  // field is not touched.
  if (number != -1 && number >= 1 && number <= ref_lst.count &&
      number <= static_cast<int32_t>(ref_lst.reflections.size())) {
    const vorx::vec3f& hkl = ref_lst.reflection(number).indices;
    const std::string text = vorx::fmt("(3(i3,1x))", {static_cast<int32_t>(hkl[0]), static_cast<int32_t>(hkl[1]),
                                                       static_cast<int32_t>(hkl[2])});
    kit::WDialogPutString(fields::stereo::reflection, vorx::trim_right(text));
  }
}

}  // namespace tessaryne

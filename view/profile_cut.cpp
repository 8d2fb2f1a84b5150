// view/profile_cut.cpp: the intensity profile of the current image along a
// straight cut or a bent one, summed over a strip of parallel lines, and
// its plot with the Miller indices of the calculated spots crossed.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/image_treatment.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/profile_cut.hpp"
#include "view/opengl_primitives.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

void add_into(std::vector<int32_t>& sum, const std::vector<int32_t>& part) {
  // Stops at the shorter array; samples of sum beyond the end of part keep their value.
  for (std::size_t k = 0; k < sum.size() && k < part.size(); ++k) sum[k] += part[k];
}

bool image_ready() { return img_n >= 1 && img_n <= data2d.nimg(); }

// The strip of 2h + 1 lines from (x0, z0) + m (nx, nz) by (dx, dz), summed
// into the part arrays; the sample count of the lines.
int32_t strip(float dx, float dz, float x0, float z0, float nx, float nz, std::vector<int32_t>& prof,
              std::vector<int32_t>& idx) {
  std::fill(prof.begin(), prof.end(), 0);
  std::fill(idx.begin(), idx.end(), 0);
  float npts = 0.0f;
  // A half thickness of 2 gives the five lines m = -2..2, and 0 gives the cut line alone. With a
  // unit normal the lines are one pixel apart.
  const int32_t h = bezier_thicknes;
  for (int32_t m = -h; m <= h; ++m) {
    // Each line writes the shared scratch arrays cprof_tmp and hkl_1d_tmp, so they are added to
    // the sums before the next line. npts after the last line is the count returned.
    prof_cut(job(), std::as_const(data2d).plane(img_n), dx, dz, x0 + static_cast<float>(m) * nx,
             z0 + static_cast<float>(m) * nz, npts, cprof_tmp, hkl_1d_tmp);
    add_into(prof, cprof_tmp);
    add_into(idx, hkl_1d_tmp);
  }
  return static_cast<int32_t>(npts);
}

}  // namespace

void allocate_cut_variables() {
  // m_points is set only while curve_profile is empty. It is the image diagonal, the longest
  // straight cut possible: 3000 by 4000 pixels give 5000 points.
  if (curve_profile.empty()) {
    m_points = static_cast<int32_t>(
        std::sqrt(static_cast<float>(ncol * ncol) + static_cast<float>(nrow * nrow)));
    m_points = std::max(m_points, 1);
    detail::say(vorx::fmt("(a,i6,a)", {"=> Allocating Cut variables for ", m_points, " points"}));
    curve_profile.assign(static_cast<std::size_t>(m_points), 0);
  }
  const std::size_t m = static_cast<std::size_t>(m_points);
  for (std::vector<int32_t>* a : {&cprof_part, &cprof_tmp})
    if (a->empty()) a->assign(m, 0);
  // Three Miller indices per sample, so those of sample k, counted from 0, start at 3k.
  for (std::vector<int32_t>* a : {&hkl_lst, &hkl_1d, &hkl_1d_part, &hkl_1d_tmp})
    if (a->empty()) a->assign(3 * m, 0);
}

void flag_cut() {
  cortar = !cortar;
  allocate_cut_variables();
  // The dialog opens only when the mode has just been switched on and no cut is under way;
  // otherwise everything is closed, and end_cut also sets cortar back to false.
  if (!cortar || inicut)
    end_cut();
  else
    dlog_start_cut();
}

void dlog_start_cut() {
  // The other mouse modes are switched off along with the cut states, so that a drag is not taken
  // for two things at once.
  inicut = ini_bend_drag = moveear = zoomear = peakear = ini_bend = false;
  kit::WDialogLoad(fields::linear_profile::dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modeless);
  cut_diag = true;
  kit::WDialogSelect(fields::linear_profile::dialog);
  kit::IGrSelect(kit::target_field, fields::linear_profile::picture);
  kit::IGrAreaClear();
  xold = yold = x_pline = y_pline = x1_curv = y1_curv = x2_curv = y2_curv = 1.0f;
}

void end_cut() {
  cortar = ini_bend_drag = ini_bend = inicut = false;
  kit::WDialogSelect(fields::linear_profile::dialog);
  // The picture field is deselected while its dialog still exists, before the unload.
  kit::IGrSelect(kit::target_field, 0);
  kit::WDialogUnload(fields::linear_profile::dialog);
  cut_diag = false;
  // An empty curve is what tells repaintcut that there is no band to draw.
  x_bezier.clear();
  y_bezier.clear();
  putpaint();
}

void repaintbezier() {
  kit::WDialogSelect(fields::linear_profile::dialog);
  kit::WDialogGetTrackbar(fields::linear_profile::thickness, bezier_thicknes);
  // A setting of 0 is raised to 1, so the narrowest strip chosen here has three lines.
  if (bezier_thicknes == 0) bezier_thicknes = 1;
  udate_bend();
}

void udate_bend() {
  if (!img_opn || adjusting_contrast || !cortar) return;
  // While ini_bend is set the cut is still straight and is resampled from its two ends; afterwards
  // the curve is rebuilt with (xold, yold) as its bend point.
  if (ini_bend) {
    putpaint();
    pushcut_2nd_part(xold - xini, yold - yini);
  } else {
    calc_curv_points(xold, yold, x1_curv, y1_curv, x2_curv, y2_curv, x_bezier, y_bezier);
    paint_bezier_cut(x_bezier, y_bezier);
    putpaint();
  }
}

void pushcut() {
  // The new end is stored before repainting, because repaintcut draws the strip from (xini, yini)
  // to (xold, yold).
  xold = message.gx;
  yold = message.gy;
  putpaint();
  pushcut_2nd_part(xold - xini, yold - yini);
}

void pushcut_2nd_part(float dx, float dz) {
  if (!image_ready()) return;
  allocate_cut_variables();
  // The normal is the direction turned by 90 degrees and scaled to length 1: dx = 3, dz = 4 has
  // length 5 and gives (-0.8, 0.6).
  const float len = std::sqrt(dx * dx + dz * dz);
  // A cut of no length has no normal: its strip is the line itself.
  const float nx = len > 0.0f ? -dz / len : 0.0f, nz = len > 0.0f ? dx / len : 0.0f;
  std::fill(curve_profile.begin(), curve_profile.end(), 0);
  const int32_t n = strip(dx, dz, xini, yini, nx, nz, cprof_part, hkl_1d);
  curve_profile = cprof_part;
  paint_cut(std::min(n, m_points));
}

// Fixes the ends and mid point of the straight cut. It has to run while (xold, yold) is still the
// second end, since calculate_bend reuses that pair for the bend point.
void curve_vars() {
  x1_curv = xini;
  y1_curv = yini;
  x2_curv = xold;
  y2_curv = yold;
  xm_curv = 0.5f * (xini + xold);
  ym_curv = 0.5f * (yini + yold);
}

void calculate_bend() {
  const float x = message.gx, y = message.gy;
  calc_curv_points(x, y, x1_curv, y1_curv, x2_curv, y2_curv, x_bezier, y_bezier);
  // Must be set before paint_bezier_cut, which takes the strip direction from (xold, yold);
  // repaintcut uses the x_pline, y_pline copy for the same direction.
  x_pline = xold = x;
  y_pline = yold = y;
  paint_bezier_cut(x_bezier, y_bezier);
  putpaint();
}

void paint_bezier_cut(std::span<const float> x, std::span<const float> y) {
  // The loop below reads 21 points, the ends of 20 segments.
  if (!image_ready() || x.size() < 21 || y.size() < 21) return;
  allocate_cut_variables();
  std::fill(curve_profile.begin(), curve_profile.end(), 0);
  if (bezier_thicknes == 0) bezier_thicknes = 1;
  // One direction, from the mid point to the bend point, serves all segments, so the strip is the
  // curve shifted sideways and matches the band of ogl_paint_bezier. An offset of (30, 40) gives
  // (0.6, 0.8).
  const float ex = xold - xm_curv, ey = yold - ym_curv;
  const float c = std::min(std::sqrt(ex * ex + ey * ey), static_cast<float>(m_points));
  // A control point on the mid point gives no direction: the strip
  // collapses onto the curve.
  const float vx = c > 0.0f ? ex / c : 0.0f, vy = c > 0.0f ? ey / c : 0.0f;
  std::fill(hkl_1d.begin(), hkl_1d.end(), 0);
  int32_t g = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const float dx = x[i + 1] - x[i], dy = y[i + 1] - y[i];
    // strip() clears and refills the part arrays for every segment, so they are copied out before
    // the next one.
    const int32_t s = strip(dx, dy, x[i], y[i], vx, vy, cprof_part, hkl_1d_part);
    // A curve longer than the arrays is cut at their capacity.
    const int32_t take = std::max(0, std::min(s, m_points - g));
    std::copy_n(cprof_part.begin(), take, curve_profile.begin() + g);
    // The index array advances three times as fast as the profile: after 40 samples the next
    // segment goes to profile position 40 and index position 120.
    std::copy_n(hkl_1d_part.begin(), 3 * take, hkl_1d.begin() + 3 * g);
    g += take;
  }
  paint_cut(g);
}

void paint_cut(int32_t n) {
  n = std::min(n, m_points);
  kit::WDialogSelect(fields::linear_profile::dialog);
  kit::IGrSelect(kit::target_field, fields::linear_profile::picture);
  kit::IGrPlotMode(kit::plot_normal);
  // With no samples the previous plot and cut_lg stay as they are.
  if (n >= 1) {
    const auto first = curve_profile.begin(), last = curve_profile.begin() + n;
    // A third of the range is added above the maximum as headroom: values from 100 to 400 are
    // drawn up to 499.
    const int32_t lo = *std::min_element(first, last), hi = *std::max_element(first, last);
    // An all-equal profile still gets a vertical range to be drawn in.
    float top = static_cast<float>(hi) + 0.33f * static_cast<float>(hi - lo);
    if (!(top > static_cast<float>(lo))) top = static_cast<float>(lo) + 1.0f;
    kit::IGrUnits(0.0f, static_cast<float>(lo), static_cast<float>(n), top);
    kit::IGrMoveTo(1.0f, static_cast<float>(curve_profile[0]));
    kit::IGrAreaClear();
    kit::IGrColourN(kit::WRGB(0, 0, 0));
    cut_lg = n;
    for (int32_t i = 2; i <= n; ++i)
      kit::IGrLineTo(static_cast<float>(i), static_cast<float>(curve_profile[static_cast<std::size_t>(i - 1)]));
    kit::IGrColourN(kit::WRGB(255, 255, 255));
    const float w = static_cast<float>(kit::WInfoDrawable(kit::drawable_width));
    const float h = static_cast<float>(kit::WInfoDrawable(kit::drawable_height));
    const float d2 = w * w + h * h;
    // The test avoids dividing by zero when the drawable has no size.
    if (d2 > 0.0f) kit::WGrTextFont(102, 0.05f * h * h / d2, 0.04f * w * w / d2);
    kit::WGrTextOrientation(0, 90.0f);
    // p holds the indices last labelled. It starts at zero, so the first sample with indices
    // always gets a label.
    std::array<int32_t, 3> p{0, 0, 0};
    std::fill(hkl_lst.begin(), hkl_lst.end(), 0);
    for (int32_t i = 2; i <= n; ++i) {
      const std::size_t o = 3 * static_cast<std::size_t>(i - 1);
      const std::array<int32_t, 3> q{hkl_1d[o], hkl_1d[o + 1], hkl_1d[o + 2]};
      // Samples without a reflection leave p unchanged, so a gap inside one spot does not cause a
      // second label.
      if (q[0] == 0 && q[1] == 0 && q[2] == 0) continue;
      bool differ = false;
      float r[3] = {0.0f, 0.0f, 0.0f};
      for (int j = 0; j < 3; ++j) {
        // An index that is zero in one triple only means the two cannot be multiples of each
        // other.
        if ((p[j] == 0) != (q[j] == 0)) {
          differ = true;
          break;
        }
        // q[j] cannot be zero here, since the test above let through only pairs that are both zero
        // or both nonzero.
        if (p[j] != 0) r[j] = static_cast<float>(p[j]) / static_cast<float>(q[j]);
      }
      // Equal ratios mean the same direction, which is not labelled again: (1, 1, 2) then (2, 2,
      // 4) gives 0.5 throughout, while (2, 1, 2) gives 0.5 and 1 and counts as new.
      for (int a = 0; a < 3 && !differ; ++a)
        for (int b = a + 1; b < 3; ++b)
          if (r[a] != 0.0f && r[b] != 0.0f && r[a] != r[b]) differ = true;
      if (!differ) continue;
      const float yi = static_cast<float>(curve_profile[static_cast<std::size_t>(i - 1)]);
      kit::WGrTextString(static_cast<float>(i), yi, vorx::trim_right(vorx::fmt("(3i4)", {q[0], q[1], q[2]})));
      kit::IGrJoin(static_cast<float>(i), yi, static_cast<float>(i), 0.0f);
      // Only labelled samples are recorded; the rest of hkl_lst stays at the zeros filled in
      // above.
      hkl_lst[o] = q[0];
      hkl_lst[o + 1] = q[1];
      hkl_lst[o + 2] = q[2];
      p = q;
    }
  }
  // Runs even when nothing was plotted, because the dialog's picture was selected in either case.
  main_win();
}

void repaintcut() {
  // The straight strip is shown until the bend is being dragged; from then on the band is drawn,
  // provided the curve has points.
  if (inicut || (ini_bend && !ini_bend_drag)) {
    float nx = 0, ny = 0;
    oglrectangle(xini, yini, xold, yold, nx, ny);
  } else if (!x_bezier.empty()) {
    ogl_paint_bezier(x_pline, y_pline, xm_curv, ym_curv, x_bezier, y_bezier, bezier_thicknes);
  }
}

}  // namespace tessaryne

// view/excluded_editing.cpp: rectangles of excluded detector area added
// with the mouse and taken back, the regions drawn over the image, the
// rubber-band ellipse of the circle mode, and the complete-mask switch.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "kit/graphics.hpp"
#include "kit/menus.hpp"
#include "laue/geometry/excluded_regions_type.hpp"
#include "view/main_window.hpp"
#include "view/opengl_primitives.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

// Edits and draws the excluded areas held in an excluded_regions_type. A new rectangle is clamped
// to the image and put at the end of the list, undoing takes one off that end, and painting reads
// the shared list exclr. In all of them x runs along columns (j) and y along rows (i), counted
// from 1, with the current ncol and nrow as bounds. The count nrect must match the size of rect,
// so adding and undoing set it again whenever they change the vector. The rubber-band ellipse
// shares the clamping but stores nothing.
void swap_real(float& a, float& b) { std::swap(a, b); }

// Clamps first and orders afterwards, through the references, so the caller's own corners come
// back changed. With ncol = 1000, x1 = 1200 and x2 = -5 become 1000 and 1, and the swap then
// leaves 1 and 1000.
void exluded_region_limits(float& x1, float& y1, float& x2, float& y2) {
  const float nc = static_cast<float>(ncol), nr = static_cast<float>(nrow);
  x1 = std::min(std::max(x1, 1.0f), nc);
  x2 = std::min(std::max(x2, 1.0f), nc);
  y1 = std::min(std::max(y1, 1.0f), nr);
  y2 = std::min(std::max(y2, 1.0f), nr);
  if (x1 > x2) swap_real(x1, x2);
  if (y1 > y2) swap_real(y1, y2);
}

void add_rectangular_excluded_region(excluded_regions_type& regions, float& x1, float& y1, float& x2, float& y2) {
  exluded_region_limits(x1, y1, x2, y2);
  excl_rect_type r;
  // The conversion drops the fraction: y1 = 12.7 gives row 12 and y2 = 40.9 gives row 40.
  r.i_min = static_cast<int32_t>(y1);
  r.j_min = static_cast<int32_t>(x1);
  r.i_max = static_cast<int32_t>(y2);
  r.j_max = static_cast<int32_t>(x2);
  if (regions.rect.empty()) {
    detail::say("=> Rectangular excluded regions not allocated!");
    regions.rect.assign(1, r);
    regions.nrect = 1;
    detail::say("=> Allocating first excluded regions");
    return;
  }
  detail::say(vorx::fmt("(a,i6)", {"=> Previous number of rectangular excluded regions =", regions.nrect}));
  // The record holds exactly nrect rectangles; a count out of step with the
  // storage keeps the rectangles that are there.
  const std::size_t n = std::min(regions.rect.size(), static_cast<std::size_t>(std::max(regions.nrect, 0)));
  // With nrect = 3 but two rectangles stored, n is 2 and the new one becomes the third. A negative
  // nrect counts as 0, which leaves the new rectangle alone in the list.
  regions.rect.resize(n);
  regions.rect.push_back(r);
  regions.nrect = static_cast<int32_t>(regions.rect.size());
}

void undo_rectangular_excluded_region(excluded_regions_type& regions) {
  if (regions.rect.empty()) {
    detail::say("=> Excluded regions not Allocated!");
    return;
  }
  detail::say(vorx::fmt("(a,i6)", {"=> Previous number of rectangular excluded regions =", regions.nrect}));
  // Removing the only rectangle, or finding a count below 1 beside a list that is not empty,
  // clears everything; the next addition then starts again from its empty-list branch.
  if (regions.nrect - 1 == 0 || regions.nrect < 1) {
    regions.rect.clear();
    regions.rect.shrink_to_fit();
    regions.nrect = 0;
  } else {
    // Shrinking drops the newest rectangle. The minimum keeps resize from growing the list with
    // blank rectangles: nrect = 5 with two stored leaves both and sets nrect to 2.
    regions.rect.resize(std::min(regions.rect.size(), static_cast<std::size_t>(regions.nrect - 1)));
    regions.nrect = static_cast<int32_t>(regions.rect.size());
  }
}

void paint_exclud_region_fig() {
  // Regions are numbered from 1 so that k compares directly with inv_rect, whose rectangle is
  // drawn green and the others red. The second bound stops the loop when the count exceeds the
  // storage.
  for (int32_t k = 1; k <= exclr.nrect && k <= static_cast<int32_t>(exclr.rect.size()); ++k) {
    const excl_rect_type& r = exclr.rect[static_cast<std::size_t>(k - 1)];
    if (k == exclr.inv_rect)
      glColor4f(0.0f, 1.0f, 0.0f, 0.7f);
    else
      glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
    oglexcludedrectangle(static_cast<float>(r.j_min), static_cast<float>(r.i_min), static_cast<float>(r.j_max),
                         static_cast<float>(r.i_max));
  }
  for (int32_t k = 1; k <= exclr.ncirc && k <= static_cast<int32_t>(exclr.circ.size()); ++k) {
    const excl_circ_type& c = exclr.circ[static_cast<std::size_t>(k - 1)];
    if (k == exclr.inv_circ)
      glColor4f(0.0f, 1.0f, 0.0f, 0.7f);
    else
      glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
    const float x = static_cast<float>(c.j_c), z = static_cast<float>(c.i_c), r = static_cast<float>(c.radius);
    // A circle is passed as its bounding box: centre column 50, row 40 and radius 10 give the
    // corners (40, 30) and (60, 50).
    oglellipse(x - r, z - r, x + r, z + r);
  }
  oglsetdefaultcolor();
}

// Takes the corners by value, so clamping and ordering them here leaves the caller's drag points
// as they were.
void draw_ellipse(float x1, float y1, float x2, float y2) {
  exluded_region_limits(x1, y1, x2, y2);
  const float w = x2 - x1, hgt = y2 - y1;
  const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f, a = w / 2.0f, b = hgt / 2.0f;
  // Outside the ellipse (a box edge between whole pixels, or a zero axis)
  // the zigzag keeps to the centre line instead of a square root of a
  // negative number.
  auto half = [](float axis, float u, float along) {
    if (!(along > 0.0f)) return 0.0f;
    const float q = 1.0f - u * u / (along * along);
    return q > 0.0f ? axis * std::sqrt(q) : 0.0f;
  };
  // Steps along the longer side, one line per whole pixel, with even and odd positions on opposite
  // halves of the outline, so the joined points hatch the ellipse. For the box 10..30 by 10..20, i
  // = 20 gives y = 15 + 5 = 20 and i = 21 gives about 10.03.
  if (w > hgt) {
    float p = cy;
    for (int32_t i = static_cast<int32_t>(x1); i <= static_cast<int32_t>(x2); ++i) {
      const float x = static_cast<float>(i), d = half(b, x - cx, a);
      const float y = i % 2 == 0 ? cy + d : cy - d;
      kit::IGrJoin(x, y, x - 1.0f, p);
      p = y;
    }
  } else {
    float p = cx;
    for (int32_t i = static_cast<int32_t>(y1); i <= static_cast<int32_t>(y2); ++i) {
      const float y = static_cast<float>(i), d = half(a, y - cy, b);
      const float x = i % 2 == 0 ? cx + d : cx - d;
      kit::IGrJoin(x, y, p, y - 1.0f);
      p = x;
    }
  }
  // Marks the four corners of the box with ticks a fifth of each side long, 4 by 2 for a box of 20
  // by 10.
  const float fw = 0.2f * w, fh = 0.2f * hgt;
  kit::IGrJoin(x1, y1, x1, y1 + fh);
  kit::IGrJoin(x1, y1, x1 + fw, y1);
  kit::IGrJoin(x2, y2, x2, y2 - fh);
  kit::IGrJoin(x2, y2, x2 - fw, y2);
  kit::IGrJoin(x1, y2, x1 + fw, y2);
  kit::IGrJoin(x1, y2, x1, y2 - fh);
  kit::IGrJoin(x2, y1, x2 - fw, y1);
  kit::IGrJoin(x2, y1, x2, y1 + fh);
}

void complete_mask_on_off() {
  complete_mask = !complete_mask;
  detail::say(complete_mask ? "=> Complete_mask= .true." : "=> Complete_mask= .false.");
  kit::WMenuSetState(40098, kit::menu_checked, complete_mask ? 1 : 0);
}

}  // namespace tessaryne

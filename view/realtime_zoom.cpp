// view/realtime_zoom.cpp: the magnified picture around the pointer in the
// "Real Time Zoom" dialog, and the snap position of a peak click.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/windows.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "view/realtime_zoom.hpp"

namespace tessaryne {

namespace {

// Rounds to the nearest integer, halves away from zero, so 22.5 gives 23.
int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

constexpr int32_t white = 255 | 255 << 8 | 255 << 16;

// Guards the plane(img_n) access in snap_for and requires a place for the image in both stacks.
// Whether the mask has the image's size is checked separately in get_zoomed_image.
bool image_ready() { return img_n >= 1 && img_n <= data2d.nimg() && img_n <= mask2d.nimg(); }

// Passes the globals xnm and ynm by reference, so the snap position lands there while the picture
// goes to img_tmp_z.
void snap_for(float x, float y) {
  get_zoomed_image(x, y, xnm, ynm, std::as_const(data2d).plane(img_n), img_tmp_z);
}

}  // namespace

// x counts columns and y rows, both from 1. One scan finds the grey limits and the brightest
// pixel; a second pass colours the window into rgb, highest row first.
void get_zoomed_image(float x, float y, int32_t& snap_x, int32_t& snap_y, cimage_i32 image, std::span<int32_t> rgb) {
  const int32_t nr = image.nrow, nc = image.ncol;
  if (image.empty()) return;
  const int32_t ix = nint(x), iy = nint(y);
  const int32_t cc = std::clamp(ix, 1, nc), cr = std::clamp(iy, 1, nr);
  // The window is zm_siz + 1 pixels wide: with zm_siz 60 and centre column 100 it runs from 70 to
  // 130.
  const int32_t x0 = cc - zm_siz / 2, x1 = x0 + zm_siz;
  const int32_t y0 = cr - zm_siz / 2, y1 = y0 + zm_siz;

  int32_t lo = image(cr, cc), hi = lo;
  for (int32_t r = y1; r >= y0; --r) {
    if (r < 2 || r > nr - 1) continue;
    for (int32_t c = std::max(x0, 2); c <= std::min(x1, nc - 1); ++c) {
      const int32_t v = image(r, c);
      // The comparison is strict, so a later pixel of equal count does not move the snap.
      if (v > hi && fpic) {
        snap_x = c;
        snap_y = r;
      }
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  const float dist = std::sqrt((x - static_cast<float>(snap_x)) * (x - static_cast<float>(snap_x)) +
                               (y - static_cast<float>(snap_y)) * (y - static_cast<float>(snap_y)));
  // The snap holds only near the pointer: at zm_siz 60 the limit is 23, while the window's corners
  // lie about 42 away. Otherwise the rounded pointer position is used.
  if (!(fpic && static_cast<int32_t>(dist) <= nint(0.375f * static_cast<float>(zm_siz)))) {
    snap_x = ix;
    snap_y = iy;
  }
  // The snap position is already set here; without the dialog flag rgb stays untouched.
  if (!rt_diag) return;

  const bool have_mask = mask2d.nrow() == nr && mask2d.ncol() == nc && img_n >= 1 && img_n <= mask2d.nimg();
  const bool have_hkl = slid_diag && hkl_mask.nrow() == nr && hkl_mask.ncol() == nc &&
                        image_unread_reason(job(), img_n).empty();
  // Clamping lets the neighbour tests below run past the image's border without reading outside
  // the mask.
  auto mask_at = [&](int32_t r, int32_t c) -> int32_t {
    return have_mask ? mask2d(std::clamp(r, 1, nr), std::clamp(c, 1, nc), img_n) : 0;
  };
  // Has no size check of its own, so have_hkl must be tested first.
  auto hkl_at = [&](int32_t r, int32_t c) -> int32_t {
    return hkl_mask(std::clamp(r, 1, nr), std::clamp(c, 1, nc), 1);
  };
  // Arms of the pointer cross: at x = 100 they cover columns 86 to 97 and 103 to 114, leaving the
  // middle open to view.
  const int32_t hx1 = nint(x + 2.0f), hx2 = nint(x + 15.0f), hx3 = nint(x - 15.0f), hx4 = nint(x - 2.0f);
  const int32_t vy1 = nint(y - 15.0f), vy2 = nint(y - 2.0f), vy3 = nint(y + 2.0f), vy4 = nint(y + 15.0f);
  // Taken in 64 bits because hi - lo can exceed int32_t. With limits 100 and 1100 a count of 600
  // becomes grey 127.
  const int64_t range = int64_t{hi} - lo;
  std::size_t k = 0;
  for (int32_t r = y1; r >= y0; --r) {
    for (int32_t c = x0; c <= x1; ++c, ++k) {
      if (k >= rgb.size()) return;
      int32_t colour;
      // The order of the branches is the drawing priority: a pixel takes the first colour that
      // applies.
      if (r < 1 || c < 1 || r > nr || c > nc) {
        colour = white;
      } else if ((r == iy && ((hx1 < c && c < hx2) || (hx3 < c && c < hx4))) ||
                 (c == ix && ((vy1 < r && r < vy2) || (vy3 < r && r < vy4)))) {
        colour = kit::WRGB(0, 0, 255);
      } else if (fpic && (r == snap_y + 1 || r == snap_y - 1) && (c == snap_x + 1 || c == snap_x - 1)) {
        colour = kit::WRGB(255, 0, 0);
      } else if (mask_at(r + 1, c) == 1 || mask_at(r - 1, c) == 1 || mask_at(r, c + 1) == 1 ||
                 mask_at(r, c - 1) == 1) {
        colour = kit::WRGB(0, 255, 0);
      } else {
        // Tests eight points two pixels away, so a marked pixel gets a dotted ring and value 2
        // wins over 5.
        auto ring_has = [&](int32_t value) {
          return mask_at(r + 2, c + 2) == value || mask_at(r + 2, c - 2) == value || mask_at(r - 2, c + 2) == value ||
                 mask_at(r - 2, c - 2) == value || mask_at(r + 2, c) == value || mask_at(r - 2, c) == value ||
                 mask_at(r, c + 2) == value || mask_at(r, c - 2) == value;
        };
        if (ring_has(2)) {
          colour = kit::WRGB(255, 255, 0);
        } else if (ring_has(5)) {
          colour = kit::WRGB(255, 80, 20);
        } else if (have_hkl && (hkl_at(r + 1, c + 1) || hkl_at(r + 1, c - 1) || hkl_at(r - 1, c + 1) ||
                                hkl_at(r - 1, c - 1) || hkl_at(r + 2, c + 2) || hkl_at(r + 2, c - 2) ||
                                hkl_at(r - 2, c + 2) || hkl_at(r - 2, c - 2))) {
          colour = kit::WRGB(75, 0, 255);
        } else {
          // Edge pixels take no part in the limits and may fall outside them.
          const int32_t g =
              range > 0 ? static_cast<int32_t>(255.0f * static_cast<float>(int64_t{image(r, c)} - lo) /
                                               static_cast<float>(range))
                        : 0;
          const int32_t gc = std::clamp(g, 0, 255);
          colour = kit::WRGB(gc, gc, gc);
        }
      }
      rgb[k] = colour;
    }
  }
}

void realtime_pointer() {
  const float x = message.gx, y = message.gy;
  if (!rt_diag) {
    xnm = static_cast<int32_t>(x);
    ynm = static_cast<int32_t>(y);
    return;
  }
  if (!image_ready()) return;
  snap_for(x, y);
  // Must match the bitmap's size and fit img_tmp_z: the largest zm_siz, 300, needs 90601 of its
  // 91204 elements.
  const std::size_t n = static_cast<std::size_t>(zm_siz + 1) * static_cast<std::size_t>(zm_siz + 1);
  kit::WBitmapGetData(rtbmp, std::span<const int32_t>(img_tmp_z.data(), n));
  kit::WDialogSelect(fields::real_time_zoom::dialog);
  kit::IGrSelect(kit::target_field, fields::real_time_zoom::picture);
  kit::WBitmapPut(rtbmp, 0, 1);
  // Returns drawing to the main window and its units, which the dialog's picture field had
  // replaced.
  main_win();
}

void mainwindowmousewheel() {
  if (!img_opn) return;
  const int32_t v = message.value1;
  // A larger zm_siz shows more pixels, hence less magnification.
  if (v == 4 || v == fields::real_time_zoom::zoom_out)
    zm_siz = std::min(zm_siz + 10, 300);
  else if (v == 5 || v == fields::real_time_zoom::zoom_in)
    zm_siz = std::max(zm_siz - 10, 20);
  // Resized before the redraw, since realtime_pointer hands over (zm_siz + 1) squared pixels.
  kit::WBitmapResize(rtbmp, zm_siz + 1, zm_siz + 1);
  if (!rt_diag) {
    xnm = static_cast<int32_t>(message.gx);
    ynm = static_cast<int32_t>(message.gy);
  } else {
    realtime_pointer();
  }
  kit::WindowSelect(kit::main_window);
  kit::WindowOutStatusBar(1, "Zoom size = " + std::to_string(zm_siz));
}

}  // namespace tessaryne

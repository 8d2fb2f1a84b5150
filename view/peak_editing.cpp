// view/peak_editing.cpp: the hand corrections of the observed peaks (the
// closest-peak switch, clearing the peaks of the view or of every image,
// the click rule), the spot list of an image, and the conversions of a
// detector length between millimetres and pixels.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "kit/codes.hpp"
#include "kit/menus.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "view/main_window.hpp"
#include "view/realtime_zoom.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

bool image_ready() {
  // Images count from 1. The mask and the peak lists are checked separately because both are
  // indexed with img_n afterwards.
  return img_n >= 1 && img_n <= n_img && img_n <= mask2d.nimg() && img_n <= peak_list.size();
}

}  // namespace

void fpeak() {
  fpic = !fpic;
  kit::WMenuSetState(40006, kit::menu_checked, fpic ? 1 : 0);
}

void clear_pk() {
  if (!image_ready()) return;
  // The view limits are rounded to pixels and clipped to the image, so a view reaching past the
  // edge, say ymin = -3.2, starts at row 1.
  const int32_t r1 = std::max(1, nint(ymin)), r2 = std::min(nrow, nint(ymax));
  const int32_t c1 = std::max(1, nint(xmin)), c2 = std::min(ncol, nint(xmax));
  mask_i8 mask = mask2d.plane(img_n);
  for (int32_t c = c1; c <= c2; ++c)
    for (int32_t r = r1; r <= r2; ++r) mask(r, c) = mask_none;
  peak_list_type& list = peak_list(img_n);
  // Only a view that covers the whole image resets peaks_found; a partial view leaves the flag
  // alone even if no peak remains.
  if (r1 == 1 && r2 == nrow && c1 == 1 && c2 == ncol) {
    list.clear();
    peaks_found = false;
  } else {
    // Kept in order; the storage stays for the next search.
    const int32_t n = std::min<int32_t>(list.n, static_cast<int32_t>(list.peak.size()));
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
      const peak_type& p = list.peak[static_cast<std::size_t>(i)];
      // A peak is judged by its nearest pixel, not its exact position: column 10.4 is compared
      // with the view as 10. pos[0] is the row, pos[1] the column.
      const float z = static_cast<float>(nint(p.pos[0])), x = static_cast<float>(nint(p.pos[1]));
      const bool inside = ymin <= z && z <= ymax && xmin <= x && x <= xmax;
      // Compacting in place works because kept never passes i, so no unread peak is overwritten.
      if (!inside) list.peak[static_cast<std::size_t>(kept++)] = p;
    }
    list.n = kept;
    list.peak.resize(static_cast<std::size_t>(kept));
  }
  putpaint();
}

void clear_all_peaks() {
  if (mask2d.allocated()) std::fill(mask2d.data(), mask2d.data() + mask2d.size(), mask_none);
  for (int32_t i = 1; i <= n_img && i <= peak_list.size(); ++i) peak_list(i).clear();
  if (n_img >= 1) peaks_found = false;
  putpaint();
}

void peek_peak() {
  if (slid_diag || (mouse_function != 2 && mouse_function != 3)) return;
  detail::peak_click();
}

void print_to_console() {
  // image_ready() must come first, as it guards the indexing of peak_list.
  if (!image_ready() || peak_list(img_n).n < 1) {
    detail::say("=> No peak found!");
    return;
  }
  // With to_file false the name and the angle are not used.
  peak_sav_writ(peak_list(img_n).n, peak_list(img_n), "", 0.0f, false);
}

void peak_sav_writ(int32_t count, const peak_list_type& list, std::string_view file, float angle, bool to_file) {
  using vorx::fmt;
  int32_t unit = -1;
  vorx::whole_file_writer spots;
  if (to_file) {
    spots = vorx::whole_file_writer(file);
    if (!spots.is_open()) {
      detail::say(fmt("(a,i0,1x,a)", {"Peak_Sav_Writ ioErr=", spots.status().code, vorx::trim_right(file)}));
      tell_unwritten(spots.status());
      return;
    }
    unit = spots.unit();
    vorx::put_line(unit, vorx::list_directed({"! For use by another application "}));
    vorx::put_line(unit, vorx::list_directed({"! if you modify the following lines, you ll get what you deserve"}));
    vorx::put_line(unit, vorx::list_directed({"! XZ_spots  ", count, angle}));
  } else {
    detail::say("  X_spot(mm)  Z_spot(mm)     Intensity        Sigma    Sigma/Int       H   K   L");
  }
  detail::say(fmt("(a,i8)", {"=> num_pk =", count}));
  // The count comes from the caller, so it is limited to the peaks actually stored.
  const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(list.peak.size()));
  for (int32_t i = 1; i <= n; ++i) {
    const peak_type& p = list.peak[static_cast<std::size_t>(i - 1)];
    // Skipped because the ratio below divides by the intensity. The count already printed still
    // includes such peaks.
    if (p.intensity == 0.0f) continue;
    float xm = 0, zm = 0;
    // The position is stored as row, column while the conversion takes the column first, hence the
    // swapped order.
    pix_to_mil(lauediff, p.pos[1], p.pos[0], xm, zm);
    const float ratio = p.sigma / p.intensity;
    std::string row;
    if (p.ref_num == -1) {
      row = fmt("(2f10.2,2f14.1,f12.6)", {xm, zm, p.intensity, p.sigma, ratio});
    } else {
      // The indices of the calculated reflection that owns the peak's pixel.
      std::array<int32_t, 3> hkl{0, 0, 0};
      const int32_t r = nint(p.pos[0]), c = nint(p.pos[1]);
      // The bounds are tested before the mask is read; a peak outside it, or no mask at all,
      // prints the indices 0 0 0.
      if (hkl_mask.allocated() && r >= 1 && r <= hkl_mask.nrow() && c >= 1 && c <= hkl_mask.ncol()) {
        const int32_t m = hkl_mask(r, c, 1);
        // The mask value is the number of a reflection counted from 1, so 0 or a number past the
        // list also leaves 0 0 0.
        if (m >= 1 && m <= ref_lst.count && m <= static_cast<int32_t>(ref_lst.reflections.size()))
          for (int q = 0; q < 3; ++q) hkl[static_cast<std::size_t>(q)] = nint(ref_lst.reflection(m).indices[q]);
      }
      row = fmt("(2f12.2,2f14.1,f12.6,4x,3i4)", {xm, zm, p.intensity, p.sigma, ratio, hkl[0], hkl[1], hkl[2]});
    }
    row = std::string(vorx::trim_right(vorx::cut(row, 220)));
    if (to_file) {
      vorx::put_line(unit, row);
    } else {
      detail::say(row);
      // The limit applies to the console only. i is the place in the list, so peaks skipped for
      // zero intensity count towards it.
      if (i >= 200) {
        detail::say(fmt("(a,i6)", {"=> Showing 200 first lines from ", count}));
        return;
      }
    }
  }
  // Success is reported only once the commit has gone through.
  if (to_file && tell_unwritten(spots.commit())) detail::say("=> saved pks");
}

void size_mm2px(float mm, int32_t& pixels) {
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  mil_to_pix(lauediff, 0.0f, 0.0f, x0, z0);
  mil_to_pix(lauediff, mm, 0.0f, x1, z1);
  // Taking the difference of two converted points cancels the detector origin. Each end is rounded
  // first, so ends at 10.4 and 20.6 give 21 - 10 = 11 pixels.
  pixels = std::abs(nint(x1) - nint(x0));
}

void size_px2mm(int32_t pixels, float& mm) {
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  pix_to_mil(lauediff, 0.0f, 0.0f, x0, z0);
  pix_to_mil(lauediff, static_cast<float>(pixels), 0.0f, x1, z1);
  // The reverse conversion, also measured along x, but from pixel 0 and without rounding.
  mm = std::fabs(x1 - x0);
}

void chang_siz(int32_t size) { zm_siz = size; }

}  // namespace tessaryne

// app/peak_save_dialog.cpp: the number-of-peaks-to-save dialog and its
// curve.
#include "app/peak_save_dialog.hpp"

#include <algorithm>
#include <cstdio>

#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/graphics.hpp"
#include "kit/messages.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// Lets the user choose, image by image, how many of the strongest peaks go into a peak file. For
// each image the intensities are counted into 50 bands, the dialog is filled, and a local loop
// runs until a button is pushed. Before each wait the count and the minimum intensity are read
// from their fields and brought into range; after each message the one that changed sets the other
// and the curve is redrawn. The last count and minimum are kept in old_num and old_n_min, which is
// how a change is noticed. The lists must be sorted by decreasing intensity.
std::string trim(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

// Peaks count from 1, and p is not checked: callers must keep it between 1 and the number of
// stored peaks.
float intensity(const peak_list_type& list, int32_t p) { return list.peak[static_cast<std::size_t>(p - 1)].intensity; }

// Units of the curve field; a list whose bands are all empty still gets a
// drawable height.
void curve_units(int32_t e) { kit::IGrUnits(0.0f, 0.0f, 50.0f, static_cast<float>(std::max(e, 1))); }

// Draws in two coordinate systems: the axes in units of 0 to 100, then the curve in its own field,
// 50 bands wide and e peaks high.
void redraw(int32_t e, int32_t mn, float mx) {
  kit::WDialogSelect(dlg_peak_save);
  kit::IGrSelect(kit::target_field, 0);
  kit::IGrUnits(0.0f, 0.0f, 100.0f, 100.0f);
  kit::IGrColourN(kit::WRGB(0, 0, 255));
  // The axes with their arrow heads: up left of the curve, right below it.
  kit::IGrJoin(4.0f, 38.0f, 4.0f, 92.0f);
  kit::IGrJoin(5.4f, 89.5f, 4.0f, 92.0f);
  kit::IGrJoin(2.6f, 89.5f, 4.0f, 92.0f);
  kit::IGrJoin(9.0f, 34.0f, 70.0f, 34.0f);
  kit::IGrJoin(67.0f, 35.4f, 70.0f, 34.0f);
  kit::IGrJoin(67.0f, 33.0f, 70.0f, 34.0f);

  kit::IGrSelect(kit::target_field, fld_peak_curve);
  curve_units(e);
  kit::IGrAreaClear();
  kit::IGrColourN(kit::WRGB(0, 50, 50));
  // Fifty points give 49 segments; point k is entry k - 1, so k stops at 49 to keep the last index
  // at 49.
  for (int32_t k = 1; k < 50; ++k)
    kit::IGrJoin(static_cast<float>(k), static_cast<float>(i_graf[static_cast<std::size_t>(k - 1)]),
                 static_cast<float>(k + 1), static_cast<float>(i_graf[static_cast<std::size_t>(k)]));
  kit::IGrColourN(kit::WRGB(255, 0, 0));
  // The minimum as a place on the curve: 200 with a maximum of 1000 is at x = 10. The test avoids
  // a division by zero.
  const float x = mx > 0.0f ? 50.0f * static_cast<float>(mn) / mx : 0.0f;
  kit::IGrJoin(x, 0.0f, x, static_cast<float>(e));
}

void save_one_image(int32_t i, const peak_file_writer& peak_sav_writ, const main_window_repaint& putpaint) {
  const peak_list_type& list = peak_list(i);
  // The list's own count may not exceed the entries it holds, or the intensity reads below would
  // run past the end.
  const int32_t n = std::min<int32_t>(list.n, static_cast<int32_t>(list.peak.size()));
  const std::string image_name = i <= file_im.size() ? file_im(i) : std::string();
  const float spindle = i <= img_spdl.size() ? img_spdl(i) : 0.0f;
  if (n < 1) {
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1, "No peak found in image:   " + trim(image_name),
                     "Information");
    return;
  }
  float mx = intensity(list, 1);
  for (int32_t p = 2; p <= n; ++p) mx = std::max(mx, intensity(list, p));
  // The strongest peak sets the scale: a maximum of 1000 makes each band 20 wide.
  const float step = mx / 50.0f;
  std::printf("Peak_List(i_img)%%N_Peaks= %s\n", vorx::write_i(n, 5).c_str());
  const int32_t e = peak_save_curve(list, step);

  kit::WDialogLoad(dlg_peak_save);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogPutInteger(fld_peak_num, n);
  kit::IGrColourN(kit::WRGB(255, 255, 255));
  kit::IGrSelect(kit::target_field, fld_peak_curve);
  curve_units(e);
  kit::IGrRectangle(0.0f, 0.0f, 50.0f, static_cast<float>(e));
  kit::IGrColourN(kit::WRGB(0, 0, 255));

  fil_nam = peak_save_file_name(image_name);
  std::printf(" => Img #%s  %s\n", vorx::write_i(i, 5).c_str(), trim(fil_nam).c_str());
  std::fflush(stdout);
  kit::WDialogPutString(fld_peak_file, fil_nam);

  // Both callbacks hold these by reference: before_wait refreshes them and the message handler
  // acts on them. The loop runs inside this function, so they outlive it.
  int32_t num = 0, mn = 0;
  kit::dialog_loop loop;
  loop.dialog = dlg_peak_save;
  loop.before_wait = [&] {
    num = mn = 0;
    kit::WDialogGetInteger(fld_peak_num, num);
    kit::WDialogGetInteger(fld_peak_min, mn);
    // The cast drops the fraction, so a weakest peak of 12.7 gives a minimum of 12.
    if (intensity(list, n) > static_cast<float>(mn)) {
      mn = static_cast<int32_t>(intensity(list, n));
      kit::WDialogPutInteger(fld_peak_min, mn);
    }
    if (static_cast<float>(mn) > mx) {
      mn = static_cast<int32_t>(mx);
      kit::WDialogPutInteger(fld_peak_min, mn);
    }
    if (num < 1) {
      num = 1;
      kit::WDialogPutInteger(fld_peak_num, num);
    }
    // Keeps the count usable as a peak number below and as the number of peaks to write.
    if (num > n) {
      num = n;
      kit::WDialogPutInteger(fld_peak_num, num);
    }
  };
  // Returning true ends the loop. A button other than OK closes the dialog without writing a file,
  // and the next image follows.
  loop.message = [&](int32_t kind, const kit::win_message& m) {
    if (kind == kit::msg_push_button) {
      kit::WDialogSelect(dlg_peak_save);
      if (m.value1 == kit::button_ok) {
        kit::WDialogGetString(fld_peak_file, fil_nam);
        fil_nam = trim(fil_nam);
        if (peak_sav_writ) peak_sav_writ(num, list, fil_nam, spindle, true);
      }
      kit::WDialogSelect(dlg_peak_save);
      kit::WDialogHide();
      kit::WDialogUnload(dlg_peak_save);
      return true;
    }
    if (kind == kit::msg_mouse_down && m.value3 == 1 && m.value4 == fld_peak_curve) {
      // The curve is 50 units wide, so a click at 25 with a strongest peak of 1000 asks for a
      // minimum of 500.
      mn = static_cast<int32_t>(m.gx / 50.0f * intensity(list, 1));
      kit::WDialogSelect(dlg_peak_save);
      kit::WDialogPutInteger(fld_peak_min, mn);
    } else if (kind == kit::msg_expose) {
      if (putpaint) putpaint();
    }

    kit::WDialogSelect(dlg_peak_save);
    // A changed count wins over a changed minimum when both differ.
    if (num != old_num) {
      mn = static_cast<int32_t>(intensity(list, num));
      kit::WDialogPutInteger(fld_peak_min, mn);
      redraw(e, mn, mx);
    } else if (mn != old_n_min) {
      num = peak_save_count_for_minimum(list, mn);
      kit::WDialogPutInteger(fld_peak_num, num);
      redraw(e, mn, mx);
    }
    // Stored after the adjustment, so that a value the program has just written is not taken for
    // the user's edit on the next pass.
    old_num = num;
    old_n_min = mn;
    return false;
  };
  kit::run_dialog_loop(loop);
}

}  // namespace

// One pass over peaks and bands together, which works only on a sorted list since p never goes
// back. With a step of 20 the first threshold is 980 and fills the last entry; the final threshold
// is 0, so peaks of zero intensity are not counted.
int32_t peak_save_curve(const peak_list_type& list, float step) {
  const int32_t n = std::min<int32_t>(list.n, static_cast<int32_t>(list.peak.size()));
  int32_t e = 0, p = 1;
  // From the strongest band down, so each peak falls in exactly one band.
  for (int32_t j = 0; j < 50; ++j) {
    const float t = static_cast<float>(49 - j) * step;
    int32_t& band = i_graf[static_cast<std::size_t>(50 - j - 1)];
    band = 0;
    while (p <= n && intensity(list, p) > t) {
      ++band;
      ++p;
    }
    e = std::max(e, band);
  }
  return e;
}

// Only the last dot counts: "scan.12.img" gives "scan.12.peaks", and "scan" gives "scan.peaks".
std::string peak_save_file_name(std::string_view image_file) {
  const std::string name = trim(image_file);
  const std::size_t dot = name.rfind('.');
  std::string out = dot == std::string::npos ? name + ".peaks" : name.substr(0, dot) + ".peaks";
  if (out.size() > 80) out.resize(80);
  return out;
}

int32_t peak_save_count_for_minimum(const peak_list_type& list, int32_t mn) {
  const int32_t n = std::min<int32_t>(list.n, static_cast<int32_t>(list.peak.size()));
  const float m = static_cast<float>(mn);
  // For intensities 900, 500 and 300, a minimum of 400 lies between the second and third and gives
  // 2. The loop stops at n - 1 because it reads peak k + 1.
  for (int32_t k = 1; k <= n - 1; ++k)
    if (intensity(list, k) >= m && m >= intensity(list, k + 1)) return k;
  return 1;
}

void dlog_peak_save(const peak_file_writer& peak_sav_writ, const main_window_repaint& putpaint) {
  if (n_img < 1) return;
  for (int32_t i = 1; i <= n_img && i <= peak_list.size(); ++i) save_one_image(i, peak_sav_writ, putpaint);
}

}  // namespace tessaryne

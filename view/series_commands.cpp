// view/series_commands.cpp: stepping through the image stack, playing it,
// going to an image by number, summing, averaging and subtracting images,
// and inverting the intensities of all images.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "app/state/global_parameters.hpp"
#include "app/resources/dialog_fields.hpp"
#include "kit/codes.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "peaks/image_treatment.hpp"
#include "view/main_window.hpp"
#include "app/utilities.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

using detail::say;

// The number the go-to dialog offers: the last image it showed.
int32_t goto_remembered = 1;

void refresh_info_dialog() {
  // The information dialog may be closed: its text goes nowhere then.
  if (kit::WInfoDialog(kit::info_current_dialog) == dlg_information) get_info_current_image();
}

// The two image numbers of a dialog, brought into 1..n_img; a number above
// n_img is written back into its field.
int32_t image_number_from(int32_t field) {
  int32_t v = 1;
  kit::WDialogGetInteger(field, v);
  if (v > n_img) {
    v = n_img;
    kit::WDialogPutInteger(field, v);
  }
  return std::max(v, 1);
}

// The local loop of the average and difference dialogs: true for OK.
bool run_image_pair_dialog() {
  bool ok = false;
  kit::dialog_loop loop;
  loop.expose = putpaint;
  loop.close_request = [](const kit::win_message&) { return true; };
  loop.push_button = [&](const kit::win_message& m) {
    ok = m.value1 == kit::button_ok;
    return ok || m.value1 == kit::button_cancel;
  };
  kit::run_dialog_loop(loop);
  return ok;
}

void rebuild_and_show(int32_t a) {
  redo_opgl_stuff();
  img_n = a;
  paint(a);
}

}  // namespace

void change_exp_img(int32_t step) {
  using vorx::fmt;
  if (n_img == 0) {
    say("=> No image loaded, cannot change image!");
    return;
  }
  img_n = std::max(std::min(img_n + step, n_img), 1);
  const float spindle = img_n <= img_spdl.size() ? img_spdl(img_n) : 0.0f;
  const std::string name = img_n <= file_im.size() ? vorx::fixed(file_im(img_n), 80) : std::string(80, ' ');
  say(fmt("(a,i3,a,f10.4,a,a)", {"=> Img #", img_n, " Spindle: ", spindle, "  File: ", name}));
  paint(img_n);
  // The orientation always stands on the image shown, at its own setting:
  // a laboratory matrix of the last image would be taken for this one's.
  orientation_update up;
  up.setting = setting_in_force(job(), img_n);
  up.u_angles = curr_u_angles;
  update_orientation(job(), up);
  if (slid_diag) {
    kit::WDialogSelect(dlg_orienting_angles);
    kit::WDialogPutReal(fields::orienting_angles::spindle, spindle);
    new_spindle = true;
    main_win_foc = -1;
  }
  say(fmt("(a,3f10.3)", {"=> Current Orient (Phi_x,Phi_y,Phi_z): ", curr_orient[0], curr_orient[1], curr_orient[2]}));
  check_peak_file();
  refresh_info_dialog();
}

void show_all_images(bool forward) {
  if (n_img == 0) {
    say("=> No image loaded!");
    return;
  }
  const int32_t first = forward ? 1 : n_img, last = forward ? n_img : 1, step = forward ? 1 : -1;
  img_n = first;
  const int32_t pause = setting(set_sleep_time_img_play).int_value;
  for (int32_t k = 0; k < n_img; ++k) {
    change_exp_img(0);
    // A steady clock: the wall clock's minute wrap would cut a pause short.
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count() <=
           pause) {
    }
    img_n += step;
  }
  img_n = last;
  check_peak_file();
}

void dlog_goto_image() {
  kit::WDialogLoad(dlg_goto_image);
  kit::WDialogSelect(dlg_goto_image);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogPutInteger(fields::goto_image::image, goto_remembered);
  kit::dialog_loop loop;
  loop.expose = putpaint;
  loop.close_request = [](const kit::win_message&) { return true; };
  loop.push_button = [](const kit::win_message& m) {
    if (m.value1 == kit::button_ok || m.value1 == fields::goto_image::apply) {
      kit::WDialogSelect(dlg_goto_image);
      int32_t v = 1;
      kit::WDialogGetInteger(fields::goto_image::image, v);
      v = std::max(1, std::min(v, n_img));
      kit::WDialogPutInteger(fields::goto_image::image, v);
      img_n = v;
      paint(img_n);
      return m.value1 == kit::button_ok;
    }
    return m.value1 == kit::button_cancel;
  };
  kit::run_dialog_loop(loop);
  kit::WDialogSelect(dlg_goto_image);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_goto_image);
  goto_remembered = img_n;
  new_spindle = true;
  change_exp_img(0);
}

void dlog_average_images() {
  kit::WDialogLoad(dlg_average_images);
  kit::WDialogSelect(dlg_average_images);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  if (run_image_pair_dialog()) {
    kit::WDialogSelect(dlg_average_images);
    const int32_t a = image_number_from(fields::average_images::first_image),
                  b = image_number_from(fields::average_images::last_image);
    int32_t mode = 1;
    kit::WDialogGetRadioButton(fields::average_images::sum, mode);
    if (n_img >= 1 && data2d.nimg() >= std::max(a, b)) {
      const int32_t s = b >= a ? 1 : -1;
      std::span<int32_t> dst = data2d.image(a);
      for (int32_t k = a + s; k != b + s; k += s) {
        std::span<const int32_t> src = std::as_const(data2d).image(k);
        // Sums wrap in 32 bits as the stack's own integers do, without
        // the undefined behaviour of a signed overflow.
        for (std::size_t p = 0; p < dst.size(); ++p)
          dst[p] = static_cast<int32_t>(static_cast<uint32_t>(dst[p]) + static_cast<uint32_t>(src[p]));
      }
      if (mode == 2) {
        const int32_t n = std::abs(b - a) + 1;
        for (int32_t& v : dst) v /= n;
      }
      rebuild_and_show(a);
    }
  }
  kit::WDialogSelect(dlg_average_images);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_average_images);
}

void dlog_substract_images() {
  kit::WDialogLoad(dlg_substract_images);
  kit::WDialogSelect(dlg_substract_images);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  if (run_image_pair_dialog()) {
    kit::WDialogSelect(dlg_substract_images);
    const int32_t a = image_number_from(fields::image_difference::first_image),
                  b = image_number_from(fields::image_difference::last_image);
    if (n_img >= 1 && data2d.nimg() >= std::max(a, b)) {
      std::span<int32_t> dst = data2d.image(a);
      std::span<const int32_t> src = std::as_const(data2d).image(b);
      for (std::size_t p = 0; p < dst.size(); ++p)
        dst[p] = static_cast<int32_t>(static_cast<uint32_t>(dst[p]) - static_cast<uint32_t>(src[p]));
      rebuild_and_show(a);
    }
  }
  kit::WDialogSelect(dlg_substract_images);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_substract_images);
}

void invert_all_img_intensities() {
  if (!img_opn) return;
  const int32_t shown = img_n;
  for (int32_t i = 1; i <= n_img && i <= data2d.nimg(); ++i) invert_intensities_2d(data2d.plane(i));
  main_win();
  redo_opgl_stuff();
  img_n = shown;
  paint(img_n);
}

}  // namespace tessaryne

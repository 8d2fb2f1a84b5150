// dialogs/image_transform_dialog.cpp: the image-transformation dialog.
#include <cstdio>
#include <ctime>

#include "dialogs/image_dialogs.hpp"
#include "app/progress_window.hpp"
#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/codes.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "peaks/image_treatment.hpp"
#include "view/current_message.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// Reads from the dialog selected at the moment, so the caller selects the transformation dialog
// first.
bool checked(int32_t field) {
  int32_t s = 0;
  kit::WDialogGetCheckBox(field, s);
  return s == kit::checked;
}

// Reads every setting first, then changes the plane of the image shown step by step. Each step
// works on what the one before left, and a second "Apply" starts from the result of the first.
void apply_transformations() {
  kit::WDialogSelect(dlg_image_transformations);
  int32_t kernel = 5, threshold = 50, shift = 0, ndet = 8, radio = 1;
  kit::WDialogGetInteger(fields::image_transformations::kernel, kernel);
  kit::WDialogGetInteger(fields::image_transformations::threshold, threshold);
  // The field counts only when its box is ticked. Otherwise shift stays 0, which is also the test
  // that skips the offset step below.
  if (checked(fields::image_transformations::do_shift)) kit::WDialogGetInteger(fields::image_transformations::shift, shift);
  kit::WDialogGetRadioButton(fields::image_transformations::keep_geometry, radio);
  // The second button of the group selects keep_complete; it matters only when the conversion
  // runs.
  const bool keep_complete = radio == 2;
  const bool noise = checked(fields::image_transformations::do_noise);
  const bool conversion = checked(fields::image_transformations::do_conversion);
  if (conversion) kit::WDialogGetInteger(fields::image_transformations::ndet, ndet);
  const bool flip_h = checked(fields::image_transformations::flip_h);
  const bool flip_v = checked(fields::image_transformations::flip_v);

  const std::clock_t started = std::clock();
  progresswindow pw;
  pw.main_text = "Transforming image";
  pw.sub_text = "Initializing";
  // The five parts are noise, geometry, offset, flip and resize. The first is set here and four
  // calls of progressnextpart reach the fifth, so a new step needs this number changed too.
  pw.parts = 5;
  pw.value = 0;
  pw.part = 1;
  pw.progressshow();
  // Without an image on display there is nothing to treat; the steps still
  // show, as they do for treatments that are off.
  const bool have_image = img_n >= 1 && img_n <= data2d.nimg() && data2d.allocated();
  pw.progresschangemain("Doing noise correction...");
  // Noise removal sees the pixels as they were before conversion, shift and flips; moving it would
  // change which pixels are neighbours.
  if (noise && have_image) noise_out(kernel, threshold, data2d.plane(img_n), &pw);
  pw.progressnextpart("Transforming geometry from fenwold to cylindrical...");
  if (conversion && have_image) fenwold_to_cylindr(data2d.plane(img_n), ndet, keep_complete);
  pw.progressnextpart("Applying offset...");
  if (shift != 0 && have_image) offset_mov(data2d.plane(img_n), shift);
  pw.progressnextpart("Fliping image...");
  // The vertical flag is passed before the horizontal one, the reverse of the order they are read
  // in.
  if ((flip_h || flip_v) && have_image) flip_2d(data2d.plane(img_n), flip_v, flip_h);
  pw.progressnextpart("Resizing image...");
  if (have_image) {
    // Runs for any image on display, even when no treatment was ticked, and comes last so that it
    // sees the final plane.
    resizeloadedimage(img_n);
    // The flag array may be unallocated or shorter than the image stack, so both are tested before
    // the entry is cleared.
    if (imageflags.allocated() && img_n <= imageflags.size()) imageflags(img_n) = false;
  }
  pw.progresshide();
  paint(img_n);
  const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
  std::printf(" => Time for doing the transformation: %s seconds\n", vorx::write_f(seconds, 10, 4).c_str());
  std::fflush(stdout);
}

}  // namespace

// Keeps the dialog open around repeated calls of apply_transformations, each of which reads the
// fields afresh.
void dlog_fenwold_to_cylindr() {
  kit::WDialogLoad(dlg_image_transformations);
  kit::WDialogSelect(dlg_image_transformations);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::dialog_loop loop;
  loop.dialog = dlg_image_transformations;
  loop.expose = putpaint;
  loop.push_button = [](const kit::win_message& m) {
    // "Apply" does its work and lets the loop go on. OK and Cancel both just close: neither
    // applies pending settings nor reverts earlier ones.
    if (m.value1 == fields::image_transformations::apply) apply_transformations();
    return m.value1 == kit::button_ok || m.value1 == kit::button_cancel;
  };
  kit::run_dialog_loop(loop, itype, message);
  // Hiding acts on the selected dialog, so this one is selected again in case another was selected
  // during the loop.
  kit::WDialogSelect(dlg_image_transformations);
  kit::WDialogHide();
  kit::WDialogUnload(dlg_image_transformations);
}

}  // namespace tessaryne

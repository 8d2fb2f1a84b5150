// dialogs/experiment_dialogs.cpp: the wavelength, instrument and sample
// dialogs. Each runs its own message loop until OK or Cancel; the edits go
// straight into the shared records.
#include "dialogs/experiment_dialogs.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/resources/dialog_fields.hpp"
#include "app/state/global_parameters.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialog_loop.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/geometry/laue_image.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

void show_modal(int32_t dialog) {
  kit::WDialogLoad(dialog);
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_semi_modeless);
  kit::WDialogSelect(dialog);
}

// Waits for the first push button, repainting the main window on expose
// messages when asked; its number.
int32_t wait_button(bool repaint_on_expose) {
  return kit::wait_for_button(repaint_on_expose ? std::function<void()>(putpaint) : std::function<void()>());
}

void close_dialog(int32_t dialog) {
  kit::WDialogHide();
  kit::WDialogUnload(dialog);
}

float get_real(int32_t field) {
  float v = 0.0f;
  kit::WDialogGetReal(field, v);
  return v;
}

int32_t get_integer(int32_t field) {
  int32_t v = 0;
  kit::WDialogGetInteger(field, v);
  return v;
}

std::string get_string(int32_t field) {
  std::string s;
  kit::WDialogGetString(field, s);
  return s;
}

bool differs(float a, float b) { return std::fabs(a - b) > 1.0e-4f; }

// A real field shows its value in the resource's format, which may hold
// fewer digits than the record (159.155 shown as 159.15). A field the user
// left as shown gives back the record's own value, so OK without an edit
// changes nothing.
class real_fields {
 public:
  void put(int32_t field, float value) {
    kit::WDialogPutReal(field, value);
    float shown = 0.0f;
    kit::WDialogGetReal(field, shown);
    kept_.push_back({field, value, shown});
  }
  float get(int32_t field) const {
    const float now = get_real(field);
    for (const entry& e : kept_)
      if (e.field == field && now == e.shown) return e.value;
    return now;
  }

 private:
  struct entry {
    int32_t field;
    float value, shown;
  };
  std::vector<entry> kept_;
};

}  // namespace

bool wave_dialog() {
  show_modal(fields::wavelength::dialog);
  real_fields f;
  const float old_lambda_min = lauediff.lambda_min;
  const float old_d_min = lauediff.d_min;
  f.put(fields::wavelength::lambda_min, lauediff.lambda_min);
  f.put(fields::wavelength::lambda_max, lauediff.lambda_max);
  f.put(fields::wavelength::d_min, lauediff.d_min);
  int32_t button = 0;
  for (;;) {
    button = wait_button(true);
    if (button != kit::button_ok) break;
    // A band or resolution no reflection can be generated for is said and
    // not taken; the dialog stays for another value.
    // Held against the default detector: only the band and the resolution
    // are edited here.
    laue_diffractometer_type e;
    init_laue_instrm(e);
    e.lambda_min = f.get(fields::wavelength::lambda_min);
    e.lambda_max = f.get(fields::wavelength::lambda_max);
    e.d_min = f.get(fields::wavelength::d_min);
    const std::string why = instrument_fault(e);
    if (why.empty()) break;
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, "The wavelengths are not changed: " + why + ".",
                     "Error Message");
    kit::WDialogSelect(fields::wavelength::dialog);
  }
  if (button == kit::button_ok) {
    lauediff.lambda_min = f.get(fields::wavelength::lambda_min);
    lauediff.lambda_max = f.get(fields::wavelength::lambda_max);
    lauediff.d_min = f.get(fields::wavelength::d_min);
    if (img_opn && img_n >= 1 && img_n <= mod_ldiff.size()) {
      mod_ldiff(img_n).lambda_min = lauediff.lambda_min;
      mod_ldiff(img_n).lambda_max = lauediff.lambda_max;
      mod_ldiff(img_n).d_min = lauediff.d_min;
    }
    // More reflections only when the range grew towards short wavelengths
    // or small d-spacings.
    struc_fact_new = old_d_min > lauediff.d_min || old_lambda_min > lauediff.lambda_min;
  } else {
    struc_fact_new = false;
  }
  close_dialog(fields::wavelength::dialog);
  if (button == kit::button_ok) {
    std::puts(" => New wavelength parameters adjusted");
    std::fflush(stdout);
  }
  return button == kit::button_ok;
}

bool instrument_dialog() {
  laue_diffractometer_type& d = lauediff;
  show_modal(fields::instrument::dialog);
  real_fields f;
  kit::WDialogPutString(fields::instrument::info, d.info);
  kit::WDialogPutString(fields::instrument::name, d.name);
  kit::WDialogPutRadioButton(det_type_is(d, "Rec") ? fields::instrument::flat : fields::instrument::cylindrical);
  kit::WDialogPutInteger(fields::instrument::rows, d.np_v);
  kit::WDialogPutInteger(fields::instrument::columns, d.np_h);
  f.put(fields::instrument::distance, d.dist);
  f.put(fields::instrument::v_dimension, d.dim_v);
  f.put(fields::instrument::h_dimension, d.dim_h);
  f.put(fields::instrument::gamma_p_min, d.gamma_p_min);
  f.put(fields::instrument::gamma_p_max, d.gamma_p_max);
  f.put(fields::instrument::gamma_m_min, d.gamma_m_min);
  f.put(fields::instrument::gamma_m_max, d.gamma_m_max);
  f.put(fields::instrument::nu_min, d.nu_min);
  f.put(fields::instrument::nu_max, d.nu_max);
  f.put(fields::instrument::x_min, d.x_min);
  f.put(fields::instrument::x_max, d.x_max);
  f.put(fields::instrument::z_min, d.z_min);
  f.put(fields::instrument::z_max, d.z_max);
  kit::WDialogPutString(fields::instrument::rot_order, d.rot_order);
  f.put(fields::instrument::tilt_x, d.tilt_x);
  f.put(fields::instrument::tilt_y, d.tilt_y);
  f.put(fields::instrument::tilt_z, d.tilt_z);
  f.put(fields::instrument::gamma_c, d.gamma_c);
  f.put(fields::instrument::nu_c, d.nu_c);
  f.put(fields::instrument::rod_x, d.rod[0]);
  f.put(fields::instrument::rod_y, d.rod[1]);
  f.put(fields::instrument::rod_z, d.rod[2]);
  f.put(fields::instrument::x_origin, d.xo);
  f.put(fields::instrument::z_origin, d.zo);

  std::printf(" => LaueDiff%s\n",
              vorx::list_directed({d.info, d.name, d.det_type, d.rot_order, d.dist, d.gamma_c, d.nu_c, d.tilt_x,
                                   d.tilt_y, d.tilt_z, d.dim_h, d.dim_v, d.np_h, d.np_v, d.rod[0], d.rod[1], d.rod[2],
                                   d.tilted, d.displaced, d.lambda_min, d.lambda_max, d.gamma_p_min, d.gamma_p_max,
                                   d.gamma_m_min, d.gamma_m_max, d.nu_min, d.nu_max, d.d_min, d.x_min, d.x_max,
                                   d.z_min, d.z_max, d.xo, d.zo, d.shift_x, d.shift_z})
                  .c_str());
  std::fflush(stdout);

  const float old_dist = d.dist, old_h = d.dim_h, old_v = d.dim_v;
  const float old_tx = d.tilt_x, old_ty = d.tilt_y, old_tz = d.tilt_z;
  const float old_gc = d.gamma_c, old_nc = d.nu_c;

  // The edit is made on a copy and put in force only when it describes a
  // detector: a value no instrument has is said in a box and the dialog
  // stays, the instrument as it was.
  laue_diffractometer_type e;
  int32_t rows = 0, cols = 0;
  for (;;) {
    if (wait_button(true) != kit::button_ok) {
      std::puts(" => Instrument modifications canceled!");
      std::fflush(stdout);
      close_dialog(fields::instrument::dialog);
      return false;
    }
    e = d;
    rows = get_integer(fields::instrument::rows);
    cols = get_integer(fields::instrument::columns);
    // The image arrays keep the size they were opened with: with images open a
    // new pixel count would let later code index past them, so it is refused.
    if (n_img > 0 && (rows != nrow || cols != ncol)) {
      std::puts(" => Pixel numbers not changed: images are open with their own size");
      std::fflush(stdout);
      rows = nrow;
      cols = ncol;
    }
    e.np_h = cols;
    e.np_v = rows;
    e.gamma_p_min = f.get(fields::instrument::gamma_p_min);
    e.gamma_p_max = f.get(fields::instrument::gamma_p_max);
    e.gamma_m_min = f.get(fields::instrument::gamma_m_min);
    e.gamma_m_max = f.get(fields::instrument::gamma_m_max);
    e.nu_min = f.get(fields::instrument::nu_min);
    e.nu_max = f.get(fields::instrument::nu_max);
    e.x_min = f.get(fields::instrument::x_min);
    e.x_max = f.get(fields::instrument::x_max);
    e.z_min = f.get(fields::instrument::z_min);
    e.z_max = f.get(fields::instrument::z_max);
    e.dist = f.get(fields::instrument::distance);
    e.dim_v = f.get(fields::instrument::v_dimension);
    e.dim_h = f.get(fields::instrument::h_dimension);
    e.tilt_x = f.get(fields::instrument::tilt_x);
    e.tilt_y = f.get(fields::instrument::tilt_y);
    e.tilt_z = f.get(fields::instrument::tilt_z);
    e.gamma_c = f.get(fields::instrument::gamma_c);
    e.nu_c = f.get(fields::instrument::nu_c);
    e.xo = f.get(fields::instrument::x_origin);
    e.zo = f.get(fields::instrument::z_origin);
    int32_t geometry = 1;
    kit::WDialogGetRadioButton(fields::instrument::cylindrical, geometry);
    e.det_type = geometry == 1 ? "Cyl" : "Rec";
    if (e.det_type == "Cyl")
      e.rod = {f.get(fields::instrument::rod_x), f.get(fields::instrument::rod_y), f.get(fields::instrument::rod_z)};
    // Only the values edited here are held: the band and the resolution
    // are the wavelength dialog's, taken from a default instrument.
    laue_diffractometer_type probe = e;
    {
      laue_diffractometer_type band;
      init_laue_instrm(band);
      probe.lambda_min = band.lambda_min;
      probe.lambda_max = band.lambda_max;
      probe.d_min = band.d_min;
    }
    const std::string why = instrument_fault(probe);
    if (why.empty()) break;
    std::printf(" => Instrument not changed: %s\n", why.c_str());
    std::fflush(stdout);
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, "The instrument is not changed: " + why + ".",
                     "Error Message");
    kit::WDialogSelect(fields::instrument::dialog);
  }

  nrow = rows;
  ncol = cols;
  d = e;
  if (std::fabs(d.tilt_x) > 1.0e-4f || std::fabs(d.tilt_y) > 1.0e-4f || std::fabs(d.tilt_z) > 1.0e-4f)
    d.tilted = true;
  d.info = get_string(fields::instrument::info);
  d.name = get_string(fields::instrument::name);
  d.rot_order = get_string(fields::instrument::rot_order);

  float px = d.xo, pz = d.zo;
  if (std::fabs(d.xo) < 1.0f && std::fabs(d.zo) < 1.0f) {
    px = 0.5f * static_cast<float>(d.np_h);
    pz = 0.5f * static_cast<float>(d.np_v);
  }
  float x = 0.0f, z = 0.0f;
  pix_to_mil(d, px, pz, x, z);
  d.shift_x = -x;
  d.shift_z = -z;

  if (det_type_is(d, "Cyl")) {
    if (std::fabs(d.rod[0]) > 1.0e-4f || std::fabs(d.rod[1]) > 1.0e-4f || std::fabs(d.rod[2]) > 1.0e-4f)
      d.displaced = true;
  }
  calc_rd_rod(d);

  if (differs(d.dist, old_dist) || differs(d.dim_h, old_h) || differs(d.dim_v, old_v) || differs(d.tilt_x, old_tx) ||
      differs(d.tilt_y, old_ty) || differs(d.tilt_z, old_tz) || differs(d.gamma_c, old_gc) ||
      differs(d.nu_c, old_nc)) {
    const std::string cr2 = "\r\r";
    kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 1,
                     "V Dimension and/or H Dimension and/or Dist(R) Sample-Detector" + cr2 + "has changed" + cr2 +
                         "Recalculate (Gamma,Nu,X,Z) Limits",
                     "Question");
    if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) calc_angular_laue_limits(d);
  }
  instrm_loaded = true;
  close_dialog(fields::instrument::dialog);
  return true;
}

void sample_dialog(bool& ok, sample_spindle* spindle) {
  show_modal(fields::sample::dialog);
  kit::WDialogPutString(fields::sample::reflection_file, "Reflections_File.hkl");
  kit::WDialogPutString(fields::sample::image_file, "Image_File.img");
  kit::WDialogPutString(fields::sample::shape, sample.shape);
  kit::WDialogPutReal(fields::sample::size_1, sample.size[0]);
  kit::WDialogPutReal(fields::sample::size_2, sample.size[1]);
  kit::WDialogPutReal(fields::sample::size_3, sample.size[2]);
  kit::WDialogPutReal(fields::sample::angle_1, sample.angles[0]);
  kit::WDialogPutReal(fields::sample::angle_2, sample.angles[1]);
  kit::WDialogPutReal(fields::sample::angle_3, sample.angles[2]);
  kit::WDialogPutReal(fields::sample::mosaic_h, sample.mosaic[0]);
  kit::WDialogPutReal(fields::sample::mosaic_k, sample.mosaic[1]);
  kit::WDialogPutReal(fields::sample::mosaic_l, sample.mosaic[2]);
  kit::WDialogPutReal(fields::sample::divergence_h, sample.divergence[0]);
  kit::WDialogPutReal(fields::sample::divergence_v, sample.divergence[1]);
  if (!sample_dialog_called) {
    kit::WDialogPutCheckBox(fields::sample::change_spindle, kit::checked);
    kit::WDialogPutReal(fields::sample::spindle, spindle_value);
    sample_dialog_called = true;
  }
  // A value offered at every opening: a box ticked later takes it, not the
  // resource's blank field.
  float shown = 0.0f;
  if (spindle != nullptr) {
    kit::WDialogPutReal(fields::sample::spindle, spindle->offered);
    shown = get_real(fields::sample::spindle);
  }
  for (;;) {
    const int32_t button = wait_button(false);
    if (button == kit::button_ok) break;
    if (button == kit::button_cancel) {
      ok = false;
      close_dialog(fields::sample::dialog);
      return;
    }
  }
  hkl_file = get_string(fields::sample::reflection_file).substr(0, 512);
  calcimage_file = get_string(fields::sample::image_file).substr(0, 512);
  // The group holds "No header" (checked at first) before "Add header";
  // choice 1 adds the header.
  int32_t selected = 1;
  kit::WDialogGetRadioButton(fields::sample::no_header, selected);
  const int32_t choice = selected == 2 ? 1 : 2;
  sample.shape = get_string(fields::sample::shape).substr(0, 12);
  sample.size = {get_real(fields::sample::size_1), get_real(fields::sample::size_2), get_real(fields::sample::size_3)};
  sample.angles = {get_real(fields::sample::angle_1), get_real(fields::sample::angle_2), get_real(fields::sample::angle_3)};
  sample.mosaic = {get_real(fields::sample::mosaic_h), get_real(fields::sample::mosaic_k),
                   get_real(fields::sample::mosaic_l)};
  sample.divergence = {get_real(fields::sample::divergence_h), get_real(fields::sample::divergence_v)};
  int32_t take_spindle = kit::unchecked;
  kit::WDialogGetCheckBox(fields::sample::change_spindle, take_spindle);
  if (take_spindle == kit::checked) {
    spindle_value = get_real(fields::sample::spindle);
    // The field shows the offered angle to four decimals: left as shown, it
    // is that angle itself.
    if (spindle != nullptr && spindle_value == shown) spindle_value = spindle->offered;
  }
  if (spindle != nullptr) spindle->taken = take_spindle == kit::checked;
  set_sample(sample);
  set_calcimage_header(job(), sample, choice);
  ok = true;
  close_dialog(fields::sample::dialog);
}

}  // namespace tessaryne

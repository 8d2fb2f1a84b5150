// dialogs/experiment_dialogs.cpp: the wavelength, instrument and sample
// dialogs. Each runs its own message loop until OK or Cancel; the edits go
// straight into the shared records.
#include "dialogs/experiment_dialogs.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/messages.hpp"
#include "laue/geometry/laue_image.hpp"
#include "laue/geometry/laue_mod.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/simulation/laue_siml_modl.hpp"
#include "view/image_trt.hpp"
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
  int32_t kind = 0;
  kit::win_message message;
  for (;;) {
    kit::WMessage(kind, message);
    if (kind == kit::msg_push_button) return message.value1;
    if (kind == kit::msg_expose && repaint_on_expose) putpaint();
  }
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

void wave_dialog() {
  show_modal(101);
  real_fields f;
  const float old_lambda_min = lauediff.lambda_min;
  const float old_d_min = lauediff.d_min;
  f.put(1030, lauediff.lambda_min);
  f.put(1034, lauediff.lambda_max);
  f.put(1041, lauediff.d_min);
  const int32_t button = wait_button(true);
  if (button == kit::button_ok) {
    lauediff.lambda_min = f.get(1030);
    lauediff.lambda_max = f.get(1034);
    lauediff.d_min = f.get(1041);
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
  close_dialog(101);
  if (button == kit::button_ok) {
    std::puts(" => New wavelength parameters adjusted");
    std::fflush(stdout);
  }
}

void instrument_dialog() {
  laue_diffractometer_type& d = lauediff;
  show_modal(109);
  real_fields f;
  kit::WDialogPutString(1096, d.info);
  kit::WDialogPutString(1097, d.name);
  kit::WDialogPutRadioButton(det_type_is(d, "Rec") ? 1013 : 1012);
  kit::WDialogPutInteger(1019, d.np_v);
  kit::WDialogPutInteger(1023, d.np_h);
  f.put(1017, d.dist);
  f.put(1016, d.dim_v);
  f.put(1021, d.dim_h);
  f.put(1112, d.gamma_p_min);
  f.put(1113, d.gamma_p_max);
  f.put(1061, d.gamma_m_min);
  f.put(1062, d.gamma_m_max);
  f.put(1063, d.nu_min);
  f.put(1064, d.nu_max);
  f.put(1065, d.x_min);
  f.put(1066, d.x_max);
  f.put(1067, d.z_min);
  f.put(1068, d.z_max);
  kit::WDialogPutString(1098, d.rot_order);
  f.put(1099, d.tilt_x);
  f.put(1100, d.tilt_y);
  f.put(1101, d.tilt_z);
  f.put(1102, d.gamma_c);
  f.put(1103, d.nu_c);
  f.put(1116, d.rod[0]);
  f.put(1117, d.rod[1]);
  f.put(1118, d.rod[2]);
  f.put(1188, d.xo);
  f.put(1189, d.zo);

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

  if (wait_button(true) != kit::button_ok) {
    std::puts(" => Instrument modifications canceled!");
    std::fflush(stdout);
    close_dialog(109);
    return;
  }

  const int32_t rows = get_integer(1019), cols = get_integer(1023);
  // The image arrays keep the size they were opened with: with images open a
  // new pixel count would let later code index past them, so it is refused.
  if (n_img > 0 && (rows != nrow || cols != ncol)) {
    std::puts(" => Pixel numbers not changed: images are open with their own size");
    std::fflush(stdout);
  } else {
    nrow = rows;
    ncol = cols;
  }
  d.np_h = ncol;
  d.np_v = nrow;
  d.gamma_p_min = f.get(1112);
  d.gamma_p_max = f.get(1113);
  d.gamma_m_min = f.get(1061);
  d.gamma_m_max = f.get(1062);
  d.nu_min = f.get(1063);
  d.nu_max = f.get(1064);
  d.x_min = f.get(1065);
  d.x_max = f.get(1066);
  d.z_min = f.get(1067);
  d.z_max = f.get(1068);
  d.dist = f.get(1017);
  d.dim_v = f.get(1016);
  d.dim_h = f.get(1021);
  d.tilt_x = f.get(1099);
  d.tilt_y = f.get(1100);
  d.tilt_z = f.get(1101);
  if (std::fabs(d.tilt_x) > 1.0e-4f || std::fabs(d.tilt_y) > 1.0e-4f || std::fabs(d.tilt_z) > 1.0e-4f)
    d.tilted = true;
  d.gamma_c = f.get(1102);
  d.nu_c = f.get(1103);
  d.xo = f.get(1188);
  d.zo = f.get(1189);
  d.info = get_string(1096);
  d.name = get_string(1097);
  d.rot_order = get_string(1098);
  int32_t geometry = 1;
  kit::WDialogGetRadioButton(1012, geometry);
  d.det_type = geometry == 1 ? "Cyl" : "Rec";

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
    d.rod = {f.get(1116), f.get(1117), f.get(1118)};
    if (std::fabs(d.rod[0]) > 1.0e-4f || std::fabs(d.rod[1]) > 1.0e-4f || std::fabs(d.rod[2]) > 1.0e-4f)
      d.displaced = true;
  }
  calc_rd_rod(d);

  if (differs(d.dist, old_dist) || differs(d.dim_h, old_h) || differs(d.dim_v, old_v) || differs(d.tilt_x, old_tx) ||
      differs(d.tilt_y, old_ty) || differs(d.tilt_z, old_tz) || differs(d.gamma_c, old_gc) ||
      differs(d.nu_c, old_nc)) {
    const std::string cr2 = "\r\r";
    kit::WMessageBox(kit::mb_yes_no, kit::icon_question, 1,
                     "V Dimension and/or H Dimention and/or Dist(R) Sample-Detector" + cr2 + "has changed" + cr2 +
                         "Recalculate (Gamma,Nu,X,Z) Limits",
                     "Question");
    if (kit::WInfoDialog(kit::info_common_exit) == kit::answer_first) calc_angular_laue_limits(d);
  }
  instrm_loaded = true;
  close_dialog(109);
}

void sample_dialog(bool& ok) {
  show_modal(148);
  kit::WDialogPutString(1341, "Reflections_File.hkl");
  kit::WDialogPutString(1390, "Image_File.img");
  kit::WDialogPutString(1340, sample.shape);
  kit::WDialogPutReal(1329, sample.size[0]);
  kit::WDialogPutReal(1330, sample.size[1]);
  kit::WDialogPutReal(1331, sample.size[2]);
  kit::WDialogPutReal(1336, sample.angles[0]);
  kit::WDialogPutReal(1337, sample.angles[1]);
  kit::WDialogPutReal(1338, sample.angles[2]);
  kit::WDialogPutReal(1332, sample.mosaic[0]);
  kit::WDialogPutReal(1333, sample.mosaic[1]);
  kit::WDialogPutReal(1334, sample.mosaic[2]);
  kit::WDialogPutReal(1327, sample.divergence[0]);
  kit::WDialogPutReal(1328, sample.divergence[1]);
  if (!sample_dialog_called) {
    kit::WDialogPutCheckBox(1339, kit::checked);
    kit::WDialogPutReal(1335, spindle_value);
    sample_dialog_called = true;
  }
  for (;;) {
    const int32_t button = wait_button(false);
    if (button == kit::button_ok) break;
    if (button == kit::button_cancel) {
      ok = false;
      close_dialog(148);
      return;
    }
  }
  hkl_file = get_string(1341).substr(0, 512);
  calcimage_file = get_string(1390).substr(0, 512);
  int32_t choice = 1;
  kit::WDialogGetRadioButton(1391, choice);
  sample.shape = get_string(1340).substr(0, 12);
  sample.size = {get_real(1329), get_real(1330), get_real(1331)};
  sample.angles = {get_real(1336), get_real(1337), get_real(1338)};
  sample.mosaic = {get_real(1332), get_real(1333), get_real(1334)};
  sample.divergence = {get_real(1327), get_real(1328)};
  int32_t take_spindle = kit::unchecked;
  kit::WDialogGetCheckBox(1339, take_spindle);
  if (take_spindle == kit::checked) spindle_value = get_real(1335);
  set_sample(sample);
  set_calcimage_header(job(), sample, choice);
  ok = true;
  close_dialog(148);
}

}  // namespace tessaryne

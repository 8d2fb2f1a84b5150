// dialogs/save_zoomed_dialogs.cpp: the two save-zoomed-area dialogs.
#include "dialogs/save_zoomed_dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "kit/codes.hpp"
#include "kit/dialogs.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "peaks/image_treatment.hpp"
#include "view/main_window.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

// Runs the two dialogs that cut a rectangle of pixels out of the displayed image and save it. Each
// handler loads its dialog, proposes the current zoom limits, waits for the user, reads the fields
// back and only then unloads the dialog. One writes a binary image with an instrument description
// beside it, worked out from the current instrument as if the rectangle were a flat detector of
// its own. The other writes JPEG files, for the image shown or for each image held. The zoom
// limits, the image number and the instrument are shared program state, read when a handler runs.
constexpr int32_t fld_x_from = 1186;
constexpr int32_t fld_x_to = 1182;
constexpr int32_t fld_z_from = 1183;
constexpr int32_t fld_z_to = 1184;
constexpr int32_t fld_pixel_size = 1180;
constexpr int32_t fld_name = 1185;
constexpr int32_t fld_all_images = 1431;
constexpr std::size_t name_length = 250;

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushed line by line so that progress shows at once even when stdout is buffered.
  std::fflush(stdout);
}

// Halves round away from zero: 10.5 gives 11 and -0.5 gives -1.
int32_t nearest(float v) { return static_cast<int32_t>(std::lround(v)); }

// Shows the current dialog modally; false when Cancel (or the close box)
// ended it.
bool confirmed(int32_t dialog) {
  kit::WDialogShow(kit::dialog_centred, kit::dialog_centred, 0, kit::dialog_modal);
  // The dialog is selected again after the modal show, so that the exit button and the callers'
  // later field reads refer to it. It stays loaded here; the caller unloads it on both outcomes.
  kit::WDialogSelect(dialog);
  return kit::WInfoDialog(kit::info_exit_button) != kit::button_cancel;
}

// Pixel limits of the rectangle, both ends included.
struct area {
  int32_t x1 = 0, x2 = 0, z1 = 0, z2 = 0;
};
area read_area() {
  area a;
  kit::WDialogGetInteger(fld_x_from, a.x1);
  kit::WDialogGetInteger(fld_x_to, a.x2);
  kit::WDialogGetInteger(fld_z_from, a.z1);
  kit::WDialogGetInteger(fld_z_to, a.z2);
  return a;
}

std::string read_name() {
  std::string name;
  kit::WDialogGetString(fld_name, name);
  return std::string(vorx::cut(name, name_length));
}

std::string trimmed(std::string_view s) { return std::string(s.substr(0, vorx::len_trim(s))); }

// The flat detector of the area, as the current instrument sees it.
void write_area_instrument(const area& a, float p, int32_t unit) {
  // Both end pixels count: x1 = 101 and x2 = 300 make 200 columns. With p = 0.1 that gives dim_h =
  // 20, x limits of -10 and 10, and xo = 100.
  const float nx = static_cast<float>(a.x2 - a.x1 + 1);
  const float nz = static_cast<float>(a.z2 - a.z1 + 1);
  // Takes a pixel position of the full image through detector coordinates x, z to the angles gamma
  // and nu, using the instrument in force and not the one being built.
  const auto angles = [](float px, float pz, float& x, float& z, float& g, float& n) {
    pix_to_mil(lauediff, px, pz, x, z);
    get_gam_nu_from_xz(lauediff, x, z, g, n, nullptr, true);
  };
  laue_diffractometer_type d;
  d.info = "Flat Detector (extracted from a larger image)";
  // file_im is counted from 1, so the name is taken only for a valid image number and is left
  // empty otherwise.
  const std::string shown = img_n >= 1 && img_n <= file_im.size() ? trimmed(file_im(img_n)) : std::string();
  d.name = std::string(vorx::cut("Flat Detector from " + shown, 80));
  d.det_type = "Rec";
  d.rot_order = "xyz";
  d.dist = lauediff.dist;
  float xc = 0, zc = 0, gc = 0, nc = 0;
  // The rectangle's centre, seen by the full detector, gives the new detector its gamma and nu;
  // the tilt about z is then the same gamma with its sign changed.
  angles(static_cast<float>(a.x1) + nx / 2.0f, static_cast<float>(a.z1) + nz / 2.0f, xc, zc, gc, nc);
  d.gamma_c = gc;
  d.nu_c = nc;
  d.tilt_z = -gc;
  d.tilt_x = d.tilt_y = 0.0f;
  d.dim_h = nx * p;
  d.dim_v = nz * p;
  d.np_h = nearest(nx);
  d.np_v = nearest(nz);
  d.tilted = d.displaced = d.flip_h = d.flip_v = false;
  d.lambda_min = lauediff.lambda_min;
  d.lambda_max = lauediff.lambda_max;
  d.d_min = lauediff.d_min;
  d.lambda_c = 0.0f;
  d.x_min = -nx * p / 2.0f;
  d.x_max = nx * p / 2.0f;
  d.z_min = -nz * p / 2.0f;
  d.z_max = nz * p / 2.0f;
  d.xo = nx / 2.0f;
  d.zo = nz / 2.0f;
  d.shift_x = d.shift_z = 0.0f;

  const float fx1 = static_cast<float>(a.x1), fx2 = static_cast<float>(a.x2);
  const float fz1 = static_cast<float>(a.z1), fz2 = static_cast<float>(a.z2);
  // The four corners and the middles of the edges at z1 and z2. The middles matter because on a
  // flat detector nu can peak between two corners.
  const float points[6][2] = {{fx1, fz1}, {fx1, fz2}, {fx2, fz2}, {fx2, fz1}, {fx1 + nx / 2.0f, fz1},
                              {fx1 + nx / 2.0f, fz2}};
  say("");
  say(" => List of points to generate *.inf file from selected area");
  float gmin = 0, gmax = 0, nmin = 0, nmax = 0;
  for (int k = 0; k < 6; ++k) {
    float x = 0, z = 0, g = 0, n = 0;
    angles(points[k][0], points[k][1], x, z, g, n);
    say(vorx::fmt("(a,i2,a,2f8.2,a,2f8.2)", {"  Point #", k + 1, " x,z: ", x, z, "  Gamma, nu: ", g, n}));
    // The first point seeds the extremes; starting from zero would pull zero into a range that
    // does not contain it.
    gmin = k == 0 ? g : std::min(gmin, g);
    gmax = k == 0 ? g : std::max(gmax, g);
    nmin = k == 0 ? n : std::min(nmin, n);
    nmax = k == 0 ? n : std::max(nmax, n);
  }
  say("");
  say(" => Extreme values:");
  say(vorx::fmt("(a,2f8.2)", {"  Gamma (min,max): ", gmin, gmax}));
  say(vorx::fmt("(a,2f8.2)", {"  Nu    (min,max): ", nmin, nmax}));
  // The gamma range is split by sign into a minus part and a plus part, the unused part being set
  // to zero. Extremes of -10 and 25 give minus -10 to 0 and plus 0 to 25; 5 and 25 give a plus
  // part only.
  if (gmax < 0.0f) {
    d.gamma_m_min = gmin;
    d.gamma_m_max = gmax;
    d.gamma_p_min = d.gamma_p_max = 0.0f;
  } else if (gmin < 0.0f) {
    d.gamma_p_min = 0.0f;
    d.gamma_p_max = gmax;
    d.gamma_m_min = gmin;
    d.gamma_m_max = 0.0f;
  } else {
    d.gamma_p_min = gmin;
    d.gamma_p_max = gmax;
    d.gamma_m_min = d.gamma_m_max = 0.0f;
  }
  d.nu_min = nmin;
  d.nu_max = nmax;
  write_laue_instrm(d, unit, false);
}

}  // namespace

std::string name_without_ending(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/data.v2/cut" stays whole, while
  // "scan.01.bin" loses only ".bin".
  if (dot == std::string_view::npos || dot < base) return std::string(name);
  return std::string(name.substr(0, dot));
}

void dlog_save_zoomed_img() {
  kit::WDialogLoad(dlg_save_zoomed_bin);
  kit::WDialogPutInteger(fld_x_from, nearest(xmin));
  kit::WDialogPutInteger(fld_z_from, nearest(ymin));
  kit::WDialogPutInteger(fld_x_to, nearest(xmax));
  kit::WDialogPutInteger(fld_z_to, nearest(ymax));
  kit::WDialogPutReal(fld_pixel_size, lauediff.dim_h / static_cast<float>(lauediff.np_h - 1));
  kit::WDialogPutString(fld_name, "Image_section");
  if (!confirmed(dlg_save_zoomed_bin)) {
    kit::WDialogUnload(dlg_save_zoomed_bin);
    return;
  }
  const area a = read_area();
  float p = 0.0f;
  kit::WDialogGetReal(fld_pixel_size, p);
  // A typed ending is dropped because ".bin" and ".inf" are both added to the same base name.
  const std::string name = name_without_ending(trimmed(read_name()));
  kit::WDialogUnload(dlg_save_zoomed_bin);
  say(vorx::fmt("(a,2i5)", {" => x_from, x_to=", a.x1, a.x2}));
  say(vorx::fmt("(a,2i5)", {" => z_from, z_to=", a.z1, a.z2}));
  if (img_n < 1 || img_n > data2d.nimg()) return;
  // Failures are collected instead of ending the work, so the instrument file is still tried after
  // a failed image and both are told together.
  std::vector<vorx::file_write_status> unwritten;
  if (vorx::file_write_status st = save_zoomed_img(a.x1, a.x2, a.z1, a.z2, data2d.plane(img_n), name + ".bin");
      !st.ok())
    unwritten.push_back(std::move(st));
  vorx::whole_file_writer instrument(name + ".inf");
  if (instrument.is_open()) write_area_instrument(a, p, instrument.unit());
  else say("DLOG_save_zoomed_img ioErr=" + std::to_string(instrument.status().code) + " " + name + ".inf");
  if (vorx::file_write_status st = instrument.commit(); !st.ok()) unwritten.push_back(std::move(st));
  tell_unwritten(unwritten);
}

void dlog_save_zoomed_img_jpeg() {
  kit::WDialogLoad(dlg_save_zoomed_jpeg);
  // The proposed limits are held within the image: a zoom edge at -3.2 is offered as 1.
  kit::WDialogPutInteger(fld_x_from, std::max(nearest(xmin), 1));
  kit::WDialogPutInteger(fld_z_from, std::max(nearest(ymin), 1));
  kit::WDialogPutInteger(fld_x_to, std::min(nearest(xmax), ncol));
  kit::WDialogPutInteger(fld_z_to, std::min(nearest(ymax), nrow));
  kit::WDialogPutString(fld_name, "Image_section");
  if (!confirmed(dlg_save_zoomed_jpeg)) {
    kit::WDialogUnload(dlg_save_zoomed_jpeg);
    return;
  }
  const area a = read_area();
  const std::string name = name_without_ending(trimmed(read_name()));
  int32_t all = 0;
  kit::WDialogGetCheckBox(fld_all_images, all);
  kit::WDialogUnload(dlg_save_zoomed_jpeg);
  say(vorx::fmt("(a,2i5)", {" => Range x_from, x_to=", a.x1, a.x2}));
  say(vorx::fmt("(a,2i5)", {" => Range z_from, z_to=", a.z1, a.z2}));
  // The smaller count bounds the plane numbers used below: 12 images announced with 10 planes held
  // gives 10.
  const int32_t held = std::min(n_img, data2d.nimg());
  if (all != 1) {
    if (img_n < 1 || img_n > held) return;
    const std::string file = name + ".jpeg";
    say(" => Saving current image to file: " + file);
    exporttofile(a.x1, a.x2, a.z1, a.z2, data2d.plane(img_n), file);
    return;
  }
  // The loop moves the shared image number along with the plane being exported, so the number
  // shown is kept here and put back afterwards.
  const int32_t shown = img_n;
  for (int32_t i = 1; i <= held; ++i) {
    img_n = i;
    const std::string file = name + "_" + vorx::write_i(i, 3, 3) + ".jpeg";
    say(" => Saving image #" + vorx::write_i(i, 3) + " to file: " + file);
    exporttofile(a.x1, a.x2, a.z1, a.z2, data2d.plane(i), file);
  }
  img_n = shown;
}

}  // namespace tessaryne

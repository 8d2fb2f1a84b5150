// view/peak_files.cpp: the table of every peak of every image, and the
// import of spot positions into the current image.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "peaks/peak_search.hpp"
#include "view/main_window.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

using vorx::fmt;

int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

// Free-format reading of two numbers from the records from `pos` on: a
// record holding one number takes the second from the next one. 0 read,
// 1 a text where a number should be (that record is passed over), -1 the
// end of the records.
int read_two(const std::vector<std::string>& records, std::size_t& pos, float& a, float& b) {
  while (pos < records.size() && vorx::len_trim(records[pos]) == 0) ++pos;
  if (pos >= records.size()) return -1;
  float u = 0, v = 0;
  const int st = vorx::read_list(records[pos++], {u, v});
  if (st == vorx::read_ok) {
    a = u, b = v;
    return 0;
  }
  if (st > 0) return 1;
  while (pos < records.size() && vorx::len_trim(records[pos]) == 0) ++pos;
  if (pos >= records.size()) return -1;
  float w = 0;
  if (vorx::read_list(records[pos++], {w}) != vorx::read_ok) return 1;
  a = u, b = w;
  return 0;
}

}  // namespace

void save_all_peaks() {
  const std::string name = "Peaks_All_Images.pks";
  vorx::whole_file_writer file(name);
  if (!file.is_open()) {
    detail::say(fmt("(a,i0,1x,a)", {"=> Error: the peaks cannot be written, ioErr=", file.status().code, name}));
    tell_unwritten(file.status());
    return;
  }
  const int32_t unit = file.unit();
  vorx::put_line(unit,
                 "  Npeak Image  Num.  Npix   Cdm_x(mm)   Cdm_z(mm)    Max_x       Max_z     Intensity      Gamma         "
                 "Nu       Inertia_Tensor(Lmax,Lmin,cosAx)      Omega       Chi       Phi");
  vorx::put_line(unit, "  " + std::string(177, '='));
  int32_t total = 0;
  for (int32_t i = 1; i <= n_img && i <= peak_list.size(); ++i) {
    const peak_list_type& list = peak_list(i);
    const int32_t n = std::min<int32_t>(list.n, static_cast<int32_t>(list.peak.size()));
    for (int32_t k = 1; k <= n; ++k) {
      const peak_type& p = list.peak[static_cast<std::size_t>(k - 1)];
      float xm = 0, zm = 0, g = 0, nu = 0;
      pix_to_mil(lauediff, p.cdm[1], p.cdm[0], xm, zm);
      get_gam_nu_from_xz(lauediff, xm, zm, g, nu);
      std::string row = fmt("(4i6,4f12.3,i12,2f12.3,3f12.5)", {++total, i, k, p.npix, xm, zm, p.pos[1], p.pos[0],
                                                                nint(p.intensity), g, nu, p.lmax, p.lmin, p.axis_angle});
      if (k == 1 && i <= img_spdl.size())
        row += vorx::trim_right(fmt("(3f12.3)", {img_spdl(i), img_chi_ang(i), img_phi_ang(i)}));
      vorx::put_line(unit, row);
    }
  }
  if (!tell_unwritten(file.commit())) return;
  detail::say(fmt("(a,i7)", {"=> Total number of saved peaks is:", total}));
}

void import_exp_peaks() {
  // The peaks go to the image shown: without one, a file chosen would be
  // dropped unread.
  if (img_n < 1 || img_n > n_img || img_n > peak_list.size() || img_n > mask2d.nimg()) {
    detail::say("=> Import of exp. peaks: no image is open");
    kit::WMessageBox(kit::mb_ok, kit::icon_information, 1,
                     "No image is open: the peaks of a file are imported into the image shown. Open the images "
                     "first (File > Open Laue Images).",
                     "Information Message");
    return;
  }
  std::string name;
  kit::WSelectFile("Tessaryne peaks files|*.peaks|All files|*.*|", 136, name, "Select file to import");
  if (kit::WInfoDialog(kit::info_common_exit) != 1 || vorx::len_trim(name) == 0) {
    detail::say("=> Import of exp. peaks canceled!");
    return;
  }
  // The whole file first: a file that cannot be read changes nothing.
  vorx::unit_options opt;
  int iostat = 0;
  const int32_t unit = vorx::open_free_unit(vorx::trim_right(name), opt, iostat);
  if (unit < 0 || iostat != 0) {
    detail::say("=> Import of exp. peaks canceled!");
    kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                     "The peaks file " + std::string(vorx::trim_right(name)) + " " + vorx::unreadable_reason(iostat) +
                         ". The peaks of the image are kept.",
                     "Error Message");
    return;
  }
  std::vector<std::string> records;
  for (std::string r; vorx::read_record(unit, r) == 0;) records.push_back(r);
  vorx::close_unit(unit);

  bool pixels = false;
  if (!records.empty()) {
    const std::string& first = records[0];
    const std::size_t b = first.find_first_not_of(' ');
    if (b != std::string::npos) {
      const std::string word = vorx::cut(first.substr(b, first.find_first_of(" ,", b) - b), 10);
      pixels = word.size() >= 8 && word.substr(1, 7) == "unit=px";
    }
  }
  int32_t count = 0;
  {
    std::size_t pos = 0;
    float a = 0, c = 0;
    for (int st; (st = read_two(records, pos, a, c)) >= 0;)
      if (st == 0) ++count;
  }
  detail::say("=> Number of peaks to import: " + vorx::list_directed({count}));

  // Every position is checked before the image's peaks are replaced: a
  // file with a position off the image, or one that is no number, leaves
  // them as they were.
  const cimage_i32 image = std::as_const(data2d).plane(img_n);
  std::vector<peak_type> found;
  found.reserve(static_cast<std::size_t>(count));
  std::size_t pos = 0;
  for (int32_t k = 1; k <= count;) {
    float a = 0, c = 0;
    const int st = read_two(records, pos, a, c);
    if (st < 0) {
      detail::say("Unexpected end of file");
      break;
    }
    if (st > 0) continue;
    float x = a, z = c;
    if (std::isfinite(a) && std::isfinite(c) && !pixels) mil_to_pix(lauediff, a, c, x, z);
    // Pixel k is centred at k (from 1, as the peak searches measure): a
    // position marks its nearest pixel and stays the peak's own, so that a
    // list written by the program imports unchanged. Cutting the fraction
    // off moved every peak by half a pixel on average, and an orientation
    // refined on them by as much.
    const bool inside = std::isfinite(x) && std::isfinite(z) && x >= 0.5f && x < static_cast<float>(ncol) + 0.5f &&
                        z >= 0.5f && z < static_cast<float>(nrow) + 0.5f;
    if (!inside) {
      detail::say("Out of bounds peak: " + vorx::list_directed({a, c}));
      detail::say("Peak position should be in mm, or put text \"!unit=px\" on the first line!");
      detail::say("Import canceled!");
      kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1,
                       "Import of " + std::string(vorx::trim_right(name)) + " canceled: peak " + std::to_string(k) +
                           " (" + std::string(vorx::trim_both(vorx::list_directed({a, c}))) + ") " +
                           (pixels ? "is not a pixel of the image" : "is not a position in mm on the image") +
                           ". The peaks of the image are kept.",
                       "Error Message");
      return;
    }
    const auto col = static_cast<int32_t>(std::lround(x)), row = static_cast<int32_t>(std::lround(z));
    peak_type p;
    p.pos = {z, x};
    p.cdm = p.pos;
    p.intensity = static_cast<float>(image(row, col));
    found.push_back(p);
    ++k;
  }
  peak_list_type& list = peak_list(img_n);
  list.peak = std::move(found);
  list.n = static_cast<int32_t>(list.peak.size());
  mask_i8 mask = mask2d.plane(img_n);
  std::fill(mask.data, mask.data + mask.size(), mask_none);
  for (const peak_type& p : list.peak)
    mask(static_cast<int32_t>(std::lround(p.pos[0])), static_cast<int32_t>(std::lround(p.pos[1]))) = mask_peak;
  if (list.n >= 2) sort_peaklist(list.peak, list.n);
  putpaint();
}

}  // namespace tessaryne

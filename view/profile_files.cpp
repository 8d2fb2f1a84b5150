// view/profile_files.cpp: profiles of the cut written as XYDATA text files,
// one for the current image or one per image with a list file naming them.
#include <cmath>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "app/unwritten_files.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "view/main_window.hpp"
#include "view/profile_cut.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {

using vorx::fmt;

std::string trimmed(std::string_view s) { return std::string(vorx::trim_right(s)); }

// Environment item of the first frame of the current image's header; a
// header without it gives 0.
float environment_of(int32_t item) {
  if (img_n < 1 || img_n > hd.size()) return 0.0f;
  const header_type& h = hd(img_n);
  if (h.n_environment < item || h.environment_values.size() < static_cast<std::size_t>(h.n_environment)) return 0.0f;
  return h.environment_value(item, 1);
}

void write_profile(int32_t unit) {
  const std::string name = img_n >= 1 && img_n <= file_im.size() ? file_im(img_n) : std::string();
  const float spindle = img_n >= 1 && img_n <= img_spdl.size() ? img_spdl(img_n) : 0.0f;
  vorx::put_line(unit, "XYDATA");
  vorx::put_line(unit, "TITLE: Image data file: " + vorx::fixed(name, 80));
  vorx::put_line(unit, fmt("(a,f10.4)", {"Spindle angle: ", spindle}));
  vorx::put_line(unit, fmt("(a,3f8.2,a)", {"TEMP  ", environment_of(2), environment_of(3), environment_of(1),
                                          "  ! T-reg, T-samp, T-set"}));
  vorx::put_line(unit, "Pixel units/100 Intensity      Sigma    Calc  ! Information about possible reflections");
  const int32_t n = std::min<int32_t>(cut_lg, static_cast<int32_t>(curve_profile.size()));
  for (int32_t i = 1; i <= n; ++i) {
    const std::size_t o = 3 * static_cast<std::size_t>(i - 1);
    std::string indices(20, ' ');
    if (o + 2 < hkl_lst.size() && (hkl_lst[o] != 0 || hkl_lst[o + 1] != 0 || hkl_lst[o + 2] != 0))
      indices = vorx::fixed(fmt("(3i4)", {hkl_lst[o], hkl_lst[o + 1], hkl_lst[o + 2]}), 20);
    const float intensity = static_cast<float>(curve_profile[static_cast<std::size_t>(i - 1)]);
    const std::string row = fmt("(4f12.2)", {static_cast<float>(i) * 0.01f, intensity, std::sqrt(std::fabs(intensity)),
                                             0.0f}) +
                            "      ! " + indices;
    vorx::put_line(unit, vorx::trim_right(vorx::cut(row, 256)));
  }
}

}  // namespace

void save_cut() {
  detail::say("=> Save cut");
  std::string name = "cut.dat";
  kit::WSelectFile("", 129, name, "Save Cut-Data File");
  if (vorx::len_trim(name) == 0 || kit::WInfoDialog(kit::info_common_exit) != 1) return;
  vorx::whole_file_writer file(trimmed(name));
  if (file.is_open()) write_profile(file.unit());
  else detail::say(fmt("(a,i0,1x,a)", {"save_cut ioErr=", file.status().code, trimmed(name)}));
  tell_unwritten(file.commit());
}

void save_cut_all() {
  std::string name = "cut_.dat";
  kit::WSelectFile("", 129, name, "Save Cut-Data File");
  if (vorx::len_trim(name) == 0 || kit::WInfoDialog(kit::info_common_exit) != 1) return;
  name = trimmed(name);
  // A name without a dot is all stem: the profile files are then named by
  // the stem and the image number.
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : vorx::cut(name.substr(dot + 1), 10);
  const std::string list_name = trimmed(stem) + ".buf";
  vorx::whole_file_writer list(list_name);
  if (!list.is_open()) detail::say(fmt("(a,i0,1x,a)", {"save_cut_all 1 ioErr=", list.status().code, list_name}));
  // One box at the end names every file not written.
  std::vector<vorx::file_write_status> unwritten;
  const bool curve = x_bezier.size() >= 21 && y_bezier.size() >= 21;
  const float sx = xini, sy = yini, ex = xold, ey = yold;
  img_n = 0;
  while (img_n < n_img) {
    change_exp_img(1);
    // Without a bent curve the straight cut is what each image is cut along.
    if (curve) {
      paint_bezier_cut(x_bezier, y_bezier);
    } else {
      xini = sx, yini = sy, xold = ex, yold = ey;
      pushcut_2nd_part(ex - sx, ey - sy);
    }
    const std::string file =
        trimmed(stem) + std::to_string(img_n) + (dot == std::string::npos ? std::string() : "." + trimmed(ext));
    vorx::whole_file_writer profile(file);
    if (!profile.is_open()) detail::say(fmt("(a,i0,1x,a)", {"save_cut_all 2 ioErr=", profile.status().code, file}));
    else write_profile(profile.unit());
    // The list names only the profiles that are there.
    if (vorx::file_write_status st = profile.commit(); !st.ok()) unwritten.push_back(std::move(st));
    else if (list.is_open()) vorx::put_line(list.unit(), vorx::cut(file, 256));
  }
  if (vorx::file_write_status st = list.commit(); !st.ok()) unwritten.insert(unwritten.begin(), std::move(st));
  tell_unwritten(unwritten);
}

}  // namespace tessaryne

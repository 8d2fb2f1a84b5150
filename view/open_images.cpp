// view/open_images.cpp: a series of images opened into the image stack,
// either through the .hbin series loader or file by file, then the common
// end: excluded-pixel mask, image menus, offsets files beside the images
// and the peak files of the current image.
#include <algorithm>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "images/hbin_series.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/os.hpp"
#include "laue/geometry/laue_mod.hpp"
#include "peaks/excluded_regions.hpp"
#include "view/image_trt.hpp"
#include "app/utilities.hpp"
#include "view/window_detail.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

using detail::say;

std::string trimmed(std::string_view s) { return std::string(vorx::trim_right(s)); }

std::string after_last_slash(std::string_view s) {
  const std::size_t p = s.rfind('/');
  return std::string(p == std::string_view::npos ? s : s.substr(p + 1));
}

// The name up to its last "." (the whole name without one).
std::string stem_of(std::string_view name) {
  const std::size_t p = name.rfind('.');
  return std::string(p == std::string_view::npos ? name : name.substr(0, p));
}

// Procedure-owned between calls: the check value of the offsets item.
int32_t offsets_check = 0;

void common_end() {
  if (data2d.allocated() && data2d.nimg() >= 1) set_mask_excl(exclr, std::as_const(data2d).plane(1));
  set_menus_state();
  detail::offsets_beside_images();
  check_peak_file();
}

}  // namespace

void detail::offsets_beside_images() {
  for (int32_t i = 1; i <= n_img && i <= file_im.size(); ++i) {
    const std::string name = trimmed(file_im(i));
    if (name.find('.') == std::string::npos) continue;
    const std::string corr = stem_of(name) + ".corr";
    if (!vorx::file_exists(corr)) continue;
    instrument_offsets_type offsets;
    bool ok = false;
    read_offsets(corr, offsets, ok);
    if (!ok) continue;
    if (i <= mod_ldiff.size()) update_instrument(lauediff, offsets, mod_ldiff(i));
    vorx::set_crystal_cell({offsets.cell[0], offsets.cell[1], offsets.cell[2]},
                           {offsets.cell_angles[0], offsets.cell_angles[1], offsets.cell_angles[2]}, acell);
    apply_offsets = false;
    activate_offsets();
  }
}

void multiple_files_from_string(std::string_view text, std::vector<std::string>& files, bool names_only) {
  using vorx::fmt;
  files.clear();
  const std::size_t len = vorx::len_trim(text);
  const std::string_view t = text.substr(0, len);
  const std::size_t n = static_cast<std::size_t>(std::count(t.begin(), t.end(), '\0'));
  if (n >= 1) {
    const std::size_t first = t.find('\0');
    const std::string prefix = vorx::cut(std::string(t.substr(0, first)) + "/", 400);
    say("=> dir:" + prefix);
    auto entry = [&](std::string_view name) {
      return names_only ? std::string(name) : vorx::cut(prefix + std::string(name), 512);
    };
    std::size_t start = first + 1;
    for (std::size_t p = start; p < len; ++p) {
      if (t[p] == '\0') {
        files.push_back(entry(t.substr(start, p - start)));
        start = p + 1;
      }
    }
    files.push_back(entry(vorx::trim_right(t.substr(std::min(start, len)))));
  } else if (len > 0) {
    files.push_back(std::string(text.substr(0, std::min<std::size_t>(512, text.size()))));
  }
  say(fmt("(a,i5,a)", {"=> ", static_cast<int32_t>(files.size()), " files were selected!"}));
}

void open_exp_img() {
  const std::string filter =
      "Tif/Bitmap/Img/Reo/Raw/hbin/mccd/kcd "
      "Files|*.tif;*.TIF;*.bmp;*.BMP;*.img;*.IMG;*.bin;*.BIN;*.reo;*.REO;*.hbin;*.raw;*.RAW;*.mccd;*.kcd|";
  kit::IOsDirName(kxl_directory);
  image_file.clear();
  kit::WSelectFile(filter, 152, image_file, "Open Laue Image");
  const std::size_t slash = image_file.rfind('/');
  image_directory = slash == std::string::npos ? std::string() : image_file.substr(0, slash);
  if (kit::WInfoDialog(kit::info_common_exit) == 1 && vorx::len_trim(image_file) > 0)
    open_exp_images();
  else
    say("=> Opening images canceled!");
  kit::IOsDirChange(trimmed(kxl_directory));
}

void open_exp_images() {
  using vorx::fmt;
  if (vorx::len_trim(image_file) == 0) return;
  say("=> Content of Images_File: " + nulltospace(image_file));

  if ((op_system == "MACO" || op_system == "LINU") && image_file.find('\\') != std::string::npos) {
    const std::string what =
        op_system == "MACO" ? "*** probably NOT a macOS filepath *** " : "*** probably NOT a Linux filepath *** ";
    const std::string text = vorx::cut(what + nulltospace(image_file) + "\r", 256);
    kit::WMessageBox(kit::mb_ok, kit::icon_stop, 1, text, "File type error");
    say("=> *********************** ERROR ******************************");
    say("=> " + what + nulltospace(image_file));
    say("=> ************************************************************");
    img_opn = false;
    orient_known = false;
    return;
  }

  if (image_file.find(".hbin") != std::string::npos) {
    clear_cache();
    bool read = false, dir_found = false;
    read_laue_hbin_files(image_file, read, dir_found);
    auto current_name = []() {
      return img_n >= 1 && img_n <= file_im.size() ? trimmed(file_im(img_n)) : std::string();
    };
    if (!dir_found) {
      say("=> Error opening images *.hbin since the directory could not found!");
      img_opn = false;
      return;
    }
    if (!read) {
      say("=> Error opening Images *.hbin : " + current_name());
      img_opn = false;
      return;
    }
    say(fmt("(a,i5)", {"=> Images read ", n_img}));
    exclr.imax = nrow;
    exclr.jmax = ncol;
    img_opn = true;
    inicoord();
    bool ok = false;
    opgl_arrays(ok);
    if (!ok) {
      say("=> Error opening Images *.hbin : " + current_name());
      img_opn = false;
      return;
    }
    detail::resize_and_paint_all();
    common_end();
    return;
  }

  std::vector<std::string> files;
  multiple_files_from_string(image_file, files);
  n_img = static_cast<int32_t>(files.size());
  file_im.allocate(n_img);
  hd.allocate(n_img, header_type{});
  n_hd = n_img;
  clear_cache();
  for (const std::string& f : files) say("=> " + trimmed(f));
  bool ok = false;
  resize_arrs(ok);
  if (!ok) {
    img_opn = false;
    say("=> Error Allocating arrays for Images. Reduce the number of images");
    return;
  }
  for (int32_t i = 1; i <= n_img; ++i) {
    const std::string& f = files[static_cast<std::size_t>(i - 1)];
    image_file = f;
    file_im(i) = vorx::cut(trimmed(after_last_slash(f)), 80);
    img_n = i;
    startworking("Opening image " + trimmed(file_im(i)) + ".");
    read_laue_images();
    stopworking();
  }
  common_end();
}

void set_menus_state() {
  if (!img_opn) return;
  auto on = [](std::initializer_list<int32_t> items) {
    for (int32_t item : items) kit::WMenuSetState(item, kit::menu_enabled, 1);
  };
  on({40004, 40016, 40008, 40001, 40160, 40043, 40006, 40122, 40146, 40148});
  if (peaks_found && peaks_threshold) on({40105});
  if (peaks_found && !peaks_threshold) on({40007});
  on({40011, 40012, 40023, 40033, 40020});
  if (img_n != n_img) on({40044, 40106});
  if (img_n != 1) on({40107, 40065});
  on({40113, 40114, 40108, 40109, 40110});
  mousemov_status_bar();
}

void activate_offsets() {
  apply_offsets = !apply_offsets;
  offsets_check = apply_offsets ? 1 : 0;
  kit::WMenuSetState(40115, kit::menu_checked, offsets_check);
}

void check_peak_file() {
  if (img_n < 1 || img_n > file_im.size()) {
    ipeak_file = upeak_file = false;
    return;
  }
  std::string code = vorx::cut(file_im(img_n), 132);
  if (code.find('.') != std::string::npos) code = stem_of(code);
  code = trimmed(code);
  ipeak_file = vorx::file_exists(code + "_peaks.inf");
  upeak_file = vorx::file_exists(code + "_unindexed_peaks.inf");
}

}  // namespace tessaryne

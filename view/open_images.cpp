// view/open_images.cpp: a series of images opened into the image stack,
// either through the .hbin series loader or file by file, then the common
// end: excluded-pixel mask, image menus, offsets files beside the images
// and the peak files of the current image.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "app/state/global_parameters.hpp"
#include "images/series/hbin_series.hpp"
#include "kit/common_dialogs.hpp"
#include "kit/dialogs.hpp"
#include "kit/menus.hpp"
#include "kit/os.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/job_files/crystal_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/excluded_regions.hpp"
#include "view/main_window.hpp"
#include "app/utilities.hpp"
#include "view/window_detail.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/formats/io_formats.hpp"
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
// Procedure-owned between calls: the check value of the offsets item.
int32_t offsets_check = 0;

// What a failed opening must leave as it was: the images shown before, with
// everything kept per image and the display copies. Moved out before the
// arrays are rebuilt and moved back when an image cannot be read.
struct shown_stack {
  pixel_array<int32_t> data, background, small;
  pixel_array<int8_t> mask;
  per_image_array<std::string> files;
  per_image_array<float> spindle, chi, phi, gamma;
  per_image_array<laue_diffractometer_type> instruments;
  per_image_array<peak_list_type> peaks;
  per_image_array<laue_ref_list_type> refs;
  per_image_array<bool> refs_set, flags;
  per_image_array<header_type> headers;
  per_image_array<uint32_t> names;
  std::vector<std::string> unread, folders;
  std::vector<int32_t> frames;
  int32_t images = 0, shown = 0, headers_n = 0, rows = 0, cols = 0, rows_small = 0, cols_small = 0, current = 0;
  bool open = false;
  std::string files_text;
  float view[4] = {};
};

shown_stack take_stack() {
  shown_stack s;
  s.data = std::move(data2d);
  s.mask = std::move(mask2d);
  s.background = std::move(background2d);
  s.small = std::move(data2dsmall);
  s.files = std::move(file_im);
  s.spindle = std::move(img_spdl);
  s.chi = std::move(img_chi_ang);
  s.phi = std::move(img_phi_ang);
  s.gamma = std::move(img_gam_ang);
  s.instruments = std::move(mod_ldiff);
  s.peaks = std::move(peak_list);
  s.refs = std::move(vref_list);
  s.refs_set = std::move(vref_list_set);
  s.flags = std::move(imageflags);
  s.headers = std::move(hd);
  s.names = std::move(textures);
  s.unread = std::move(job().image_unread);
  s.folders = std::move(job().image_folder);
  s.frames = std::move(job().image_frame);
  s.images = n_img;
  s.shown = img_n;
  s.headers_n = n_hd;
  s.rows = nrow;
  s.cols = ncol;
  s.rows_small = nrowsmall;
  s.cols_small = ncolsmall;
  s.current = currentimage;
  s.open = img_opn;
  s.files_text = image_file;
  s.view[0] = xmin;
  s.view[1] = xmax;
  s.view[2] = ymin;
  s.view[3] = ymax;
  return s;
}

void put_back(shown_stack&& s) {
  data2d = std::move(s.data);
  mask2d = std::move(s.mask);
  background2d = std::move(s.background);
  data2dsmall = std::move(s.small);
  file_im = std::move(s.files);
  img_spdl = std::move(s.spindle);
  img_chi_ang = std::move(s.chi);
  img_phi_ang = std::move(s.phi);
  img_gam_ang = std::move(s.gamma);
  mod_ldiff = std::move(s.instruments);
  peak_list = std::move(s.peaks);
  vref_list = std::move(s.refs);
  vref_list_set = std::move(s.refs_set);
  hd = std::move(s.headers);
  // The textures of the failed set go back to the driver; the images shown
  // before get new names and are drawn again from their display copies.
  if (textures.size() > 0) glDeleteTextures(textures.size(), textures.begin());
  textures = std::move(s.names);
  if (textures.size() > 0) glGenTextures(textures.size(), textures.begin());
  imageflags = std::move(s.flags);
  for (bool& f : imageflags) f = false;
  job().image_unread = std::move(s.unread);
  job().image_folder = std::move(s.folders);
  job().image_frame = std::move(s.frames);
  n_img = s.images;
  img_n = s.shown;
  n_hd = s.headers_n;
  nrow = s.rows;
  ncol = s.cols;
  nrowsmall = s.rows_small;
  ncolsmall = s.cols_small;
  currentimage = s.current;
  img_opn = s.open;
  image_file = std::move(s.files_text);
  exclr.imax = nrow;
  exclr.jmax = ncol;
  xmin = s.view[0];
  xmax = s.view[1];
  ymin = s.view[2];
  ymax = s.view[3];
}

std::vector<std::string> common_end(std::span<const std::string> paths, detail::offsets_source from) {
  if (data2d.allocated() && data2d.nimg() >= 1) set_mask_excl(exclr, std::as_const(data2d).plane(1), mask_excl);
  set_menus_state();
  std::vector<std::string> said = detail::offsets_beside_images(paths, from);
  check_peak_file();
  return said;
}

// The path each image of a .hbin series was read from: the series' folder
// (the text before its first NUL, or the folder of its one path) and the
// image's file name.
std::vector<std::string> hbin_paths(std::string_view text) {
  const std::string t(vorx::trim_right(text));
  std::string folder;
  if (const std::size_t nul = t.find('\0'); nul != std::string::npos) {
    folder = std::string(vorx::trim_right(t.substr(0, nul)));
  } else if (const std::size_t slash = t.rfind('/'); slash != std::string::npos) {
    folder = slash == 0 ? std::string("/") : t.substr(0, slash);
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::vector<std::string> paths;
  for (int32_t i = 1; i <= n_img && i <= file_im.size(); ++i) paths.push_back(folder + trimmed(file_im(i)));
  return paths;
}

// An image's offsets file as read: its offsets, the distortion
// coefficients it gives (those before where it gives none), whether it can
// be put in force, and the images that take it.
struct offsets_file_read {
  instrument_offsets_type offsets;
  int32_t n_coefficients = 0;
  cheb_table coefficients{};
  bool taken = false;
  std::vector<int32_t> images;
};

// "image 2" or "images 2 to 5" (the frames of one .hbin file).
std::string images_text(const std::vector<int32_t>& images) {
  if (images.size() == 1) return "image " + std::to_string(images.front());
  return "images " + std::to_string(images.front()) + " to " + std::to_string(images.back());
}

// The distortions and the cell, which stand for every image, as two files give them.
bool same_distortions(const offsets_file_read& a, const offsets_file_read& b) {
  for (int k = 22; k <= 25; ++k)
    if (a.offsets(k) != b.offsets(k)) return false;
  if (a.n_coefficients != b.n_coefficients) return false;
  for (int j = 0; j < 2; ++j)
    for (int32_t k = 0; k < std::clamp(a.n_coefficients, 0, max_cheb_coeff); ++k)
      if (a.coefficients[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] !=
          b.coefficients[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)])
        return false;
  return true;
}
bool gives_cell(const offsets_file_read& r) { return r.offsets.cell[0] > 0.0f; }
bool same_cell(const offsets_file_read& a, const offsets_file_read& b) {
  return a.offsets.cell == b.offsets.cell && a.offsets.cell_angles == b.offsets.cell_angles;
}

}  // namespace

std::vector<std::string> detail::offsets_beside_images(std::span<const std::string> paths, offsets_source from) {
  std::vector<std::string> said;
  const std::size_t images = static_cast<std::size_t>(std::max(n_img, 0));
  const int32_t stack = std::min(n_img, mod_ldiff.size());
  const bool in_force_before = apply_offsets;
  const auto path_of = [&](int32_t i) {
    return static_cast<std::size_t>(i) <= paths.size() ? trimmed(paths[static_cast<std::size_t>(i - 1)])
                                                       : trimmed(file_im(i));
  };
  // The offsets file beside image i's file, empty when its name has no
  // extension to put ".corr" in the place of.
  const auto offsets_file_of = [&](int32_t i) { return offsets_file_beside(path_of(i)); };
  // The spindle offsets belong to the images opened: those of the images
  // before go with them.
  if (from == offsets_source::job_file)
    job().spindle_offset.resize(images, 0.0f);
  else
    job().spindle_offset.assign(images, 0.0f);

  if (from == offsets_source::job_file) {
    // The job's own offsets are those it was saved with: they stand for
    // every image, whatever offsets files lie beside them, and the images
    // it keeps apart take theirs.
    offsets_to_every_image(job());
    for (const auto& [i, own] : job().job_image_offsets) {
      if (i > stack) {
        said.push_back("The job gives offsets of its image " + std::to_string(i) + ", but lists " +
                       std::to_string(n_img) + (n_img == 1 ? " image" : " images") + ": they are not taken");
        continue;
      }
      update_instrument(lauediff, own, mod_ldiff(i));
    }
  } else if (from == offsets_source::kept_off) {
    std::vector<std::string> lying;
    for (int32_t i = 1; i <= n_img && i <= file_im.size(); ++i)
      if (const std::string corr = offsets_file_of(i); !corr.empty() && vorx::file_exists(corr) &&
                                                       std::find(lying.begin(), lying.end(), corr) == lying.end())
        lying.push_back(corr);
    std::string names;
    for (const std::string& f : lying) names += (names.empty() ? "" : ", ") + f;
    if (!lying.empty())
      said.push_back("The job keeps the detector offsets switched off: the offsets files beside its images are not "
                     "put in force (" + names + ")");
  } else {
    // Each image stands on its own file; one without stays as it was.
    if (in_force_before)
      offsets_to_every_image(job());
    else
      for (int32_t i = 1; i <= stack; ++i) mod_ldiff(i) = lauediff;
    std::map<std::string, offsets_file_read> files;
    std::vector<std::string> order;  // the files taken, in the order of their first image
    int32_t without = 0;
    for (int32_t i = 1; i <= n_img && i <= file_im.size(); ++i) {
      const std::string corr = offsets_file_of(i);
      if (corr.empty() || !vorx::file_exists(corr)) {
        ++without;
        continue;
      }
      auto [it, first] = files.try_emplace(corr);
      offsets_file_read& r = it->second;
      if (first) {
        r.n_coefficients = ncoeff;
        r.coefficients = cheb;
        bool ok = false;
        offsets_file_said file_said;
        read_offsets(corr, r.offsets, r.n_coefficients, r.coefficients, ok, &file_said);
        std::string why = ok ? offsets_fault(lauediff, r.offsets, r.n_coefficients, r.coefficients) : file_said.refused;
        if (why.empty() && gives_cell(r))
          why = vorx::cell_parameters_fault({r.offsets.cell[0], r.offsets.cell[1], r.offsets.cell[2],
                                             r.offsets.cell_angles[0], r.offsets.cell_angles[1],
                                             r.offsets.cell_angles[2]});
        r.taken = why.empty();
        if (r.taken)
          for (const std::string& n : file_said.notes) said.push_back("The offsets file " + corr + ": " + n);
        else
          said.push_back("The offsets file " + corr + " of image " + std::to_string(i) + " is not put in force: " + why);
      }
      if (!r.taken) {
        ++without;
        continue;
      }
      if (r.images.empty()) order.push_back(corr);
      r.images.push_back(i);
      if (i <= stack) update_instrument(lauediff, r.offsets, mod_ldiff(i));
      job().spindle_offset[static_cast<std::size_t>(i - 1)] = r.offsets.spindle;
    }
    if (!order.empty()) {
      // What stands for every image, the distortions and the cell, comes
      // from the last file taken, in the order of the images; so do the
      // offsets the refinement window starts from.
      const std::string& last_name = order.back();
      const offsets_file_read& last = files.at(last_name);
      for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 22, 23, 24, 25}) off_set(k) = last.offsets(k);
      ncoeff = last.n_coefficients;
      cheb = last.coefficients;
      float sum = 0.0f;
      for (const auto& series : cheb)
        for (int32_t k = 0; k < std::clamp(ncoeff, 0, max_cheb_coeff); ++k)
          sum += std::fabs(series[static_cast<std::size_t>(k)]);
      if (sum > 1.0e-6f) cheb_ref = true;
      // The refinement that wrote the offsets wrote the cell it refined with
      // them: both are in force, as they were when it was taken. A cell the
      // file gives back as the job's own, to the places written, changes
      // nothing.
      const instrument_offsets_type& o = last.offsets;
      const vorx::vec3f lengths{{o.cell[0], o.cell[1], o.cell[2]}};
      const vorx::vec3f angles{{o.cell_angles[0], o.cell_angles[1], o.cell_angles[2]}};
      if (cell_loaded && gives_cell(last) && !same_cell_as_written(cell, lengths, angles) &&
          put_cell_in_force(job(), lengths, angles))
        reflection_generation(job(), false);
      apply_offsets = true;

      std::string text = "The offsets files beside the images are in force: ";
      constexpr std::size_t shown = 6;
      for (std::size_t k = 0; k < order.size() && k < shown; ++k)
        text += (k == 0 ? "" : "; ") + images_text(files.at(order[k]).images) + ", " + order[k];
      if (order.size() > shown) text += "; and " + std::to_string(order.size() - shown) + " files more";
      said.push_back(text);
      if (without > 0) {
        const bool one = without == 1;
        said.push_back(std::to_string(without) + (one ? " image has" : " images have") + " no offsets file of " +
                       (one ? "its" : "their") + " own that is put in force: " +
                       (in_force_before ? std::string(one ? "the offsets in force before stay on it"
                                                          : "the offsets in force before stay on them")
                                        : std::string(one ? "it stands" : "they stand") + " on the instrument without offsets"));
      }
      bool distortions_apart = false, cells_apart = false;
      for (const std::string& f : order) {
        const offsets_file_read& r = files.at(f);
        distortions_apart = distortions_apart || !same_distortions(r, last);
        cells_apart = cells_apart || (gives_cell(r) && gives_cell(last) && !same_cell(r, last));
      }
      if (distortions_apart)
        said.push_back("The offsets files give other distortions (MOSFLM and Chebychev), which stand for every "
                       "image: those of " + last_name + " are in force");
      if (cells_apart)
        said.push_back("The offsets files give other cells: that of " + last_name + " is in force");
    }
  }
  job().job_image_offsets.clear();
  if (!apply_offsets) return said;
  // In force, with the menu's check mark; the orientation stands on the
  // image shown at its setting in force.
  apply_offsets = false;
  activate_offsets();
  if (orient_known && img_n >= 1) {
    orientation_update up;
    up.setting = setting_in_force(job(), img_n);
    up.u_angles = curr_u_angles;
    update_orientation(job(), up);
  }
  return said;
}

void detail::tell_offsets(const std::vector<std::string>& said) {
  if (said.empty()) return;
  std::string text = "Offsets of the images opened:";
  for (const std::string& s : said) text += "\r" + s;
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, vorx::cut(text, 4000), "Warning Message");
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
    // A name that is a whole path stands in its own folder: a job lists
    // each image in the folder it was opened from.
    auto entry = [&](std::string_view name) {
      if (names_only || (!name.empty() && name[0] == '/')) return std::string(name);
      return prefix + std::string(name);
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
    files.push_back(std::string(t));
  }
  say(fmt("(a,i5,a)", {"=> ", static_cast<int32_t>(files.size()), " files were selected!"}));
}

namespace {

// The images of a series that could not be read as they are, one line each:
// "Image 2 of 5, b.tif: reason".
struct read_report {
  std::vector<std::string> not_read;  // kept as empty places
  std::vector<std::string> stand_ins;  // shown with a stand-in image
  bool empty() const { return not_read.empty() && stand_ins.empty(); }
};

std::string image_line(int32_t i, int32_t n, std::string_view name, std::string_view why) {
  return "Image " + std::to_string(i) + " of " + std::to_string(n) + ", " + std::string(name) + ": " +
         std::string(why);
}

// What could not be read as it is, in one box under the heading that says
// what the window shows.
void tell_not_read(const read_report& r, std::string_view heading) {
  if (r.empty()) return;
  std::string text(heading);
  for (const std::string& n : r.not_read) text += "\r" + n;
  if (!r.stand_ins.empty()) {
    if (!r.not_read.empty()) text += "\rShown with a stand-in image:";
    for (const std::string& n : r.stand_ins) text += "\r" + n;
  }
  kit::WMessageBox(kit::mb_ok, kit::icon_exclamation, 1, vorx::cut(text, 2000), "Error Message");
}

constexpr std::string_view places_kept =
    "These images could not be read: their places in the series are kept, empty, and marked in the window:";
constexpr std::string_view stand_ins_only = "These images could not be read and are shown with a stand-in image:";
constexpr std::string_view before_kept = "No image could be read; the images shown before are kept:";
constexpr std::string_view nothing_read = "No image could be read:";

// The place of image i kept empty: no counts, no header of its own, its
// reason on record for the window and for the next box.
void keep_place(int32_t i, const std::string& why) {
  std::span<int32_t> pixels = data2d.image(i);
  std::fill(pixels.begin(), pixels.end(), 0);
  hd(i) = header_type{};
  img_spdl(i) = img_phi_ang(i) = img_chi_ang(i) = img_gam_ang(i) = 0.0f;
  std::vector<std::string>& unread = job().image_unread;
  if (unread.size() < static_cast<std::size_t>(n_img)) unread.resize(static_cast<std::size_t>(n_img));
  unread[static_cast<std::size_t>(i - 1)] = why;
  resizeloadedimage(i);
}

// The files read one by one, each once, into a stack made for them. A file
// that cannot be read keeps its place. The number of files read, or -1 when
// the stack could not be made (detail::image_read_failure says why).
int32_t read_files_into_stack(const std::vector<std::string>& files, const std::string& shown_before,
                              read_report& report) {
  image_file = shown_before;
  detail::image_read_failure.clear();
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
    detail::image_read_failed("=> Error Allocating arrays for Images. Reduce the number of images");
    return -1;
  }
  job().image_unread.assign(static_cast<std::size_t>(n_img), std::string());
  job().image_folder.assign(static_cast<std::size_t>(n_img), std::string());
  int32_t read = 0;
  for (int32_t i = 1; i <= n_img; ++i) {
    const std::string& f = files[static_cast<std::size_t>(i - 1)];
    image_file = f;
    // The name whole: cut short, it names another file, whose peaks and
    // offsets are not the image's, and a job saved would list that file.
    file_im(i) = trimmed(after_last_slash(f));
    job().image_folder[static_cast<std::size_t>(i - 1)] = vorx::whole_folder(f);
    img_n = i;
    detail::image_read_failure.clear();
    detail::image_read_warning.clear();
    startworking("Opening image " + trimmed(file_im(i)) + ".");
    // The last image is the one shown: the others' textures are built when
    // they are first shown.
    read_laue_images(i == n_img);
    stopworking();
    const std::string name = trimmed(file_im(i));
    if (detail::image_read_failure.empty()) {
      ++read;
      if (!detail::image_read_warning.empty())
        report.stand_ins.push_back(image_line(i, n_img, name, detail::image_read_warning));
      continue;
    }
    const std::string why = vorx::message_reason(detail::image_read_failure);
    keep_place(i, why);
    report.not_read.push_back(image_line(i, n_img, name, why));
  }
  return read;
}

// The hbin loader's reasons, each under its image's number.
read_report hbin_report() {
  read_report r;
  for (int32_t i = 1; i <= n_img; ++i) {
    const std::string_view why = image_unread_reason(job(), i);
    if (why.empty()) continue;
    // The frames of one file share its reason: the file is named once.
    if (i > 1 && image_unread_reason(job(), i - 1) == why && file_im(i - 1) == file_im(i)) continue;
    r.not_read.push_back(image_line(i, n_img, trimmed(file_im(i)), why));
  }
  return r;
}

std::vector<std::string> open_series(bool keep_every_place, detail::offsets_source offsets);

}  // namespace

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

void open_exp_images() { detail::tell_offsets(open_series(false, detail::offsets_source::beside_images)); }

std::vector<std::string> open_job_images(bool job_gave_offsets) {
  using detail::offsets_source;
  return open_series(true, job_gave_offsets       ? offsets_source::job_file
                           : job().job_offsets_off ? offsets_source::kept_off
                                                   : offsets_source::beside_images);
}

namespace {

// The series of image_file opened. keep_every_place: the job's list, whose
// images keep their places even when none can be read (a saved job still
// names them); otherwise a selection that gives no image leaves the images
// shown before. job_gave_offsets: the job file read gave the offsets in
// force, which the offsets files beside the images do not replace. What
// the offsets put in force comes back for the opening's box.
std::vector<std::string> open_series(bool keep_every_place, detail::offsets_source offsets) {
  using vorx::fmt;
  if (vorx::len_trim(image_file) == 0) return {};
  const title_hold title;
  say("=> Content of Images_File: " + nulltospace(image_file));
  // A background made from an image before is not one of the images now
  // read, even where the stack keeps its size.
  job().background_made = background_making{};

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
    return {};
  }

  if (image_file.find(".hbin") != std::string::npos) {
    clear_cache();
    bool read = false, dir_found = false;
    std::vector<std::string> not_read;
    read_laue_hbin_files(job(), image_file, read, dir_found, &not_read);
    auto current_name = []() {
      return img_n >= 1 && img_n <= file_im.size() ? trimmed(file_im(img_n)) : std::string();
    };
    if (!dir_found) {
      say("=> Error opening images *.hbin since the directory could not found!");
      img_opn = false;
      read_report none;
      none.not_read.push_back("The folder of the images " + image_file.substr(0, image_file.find('\0')) +
                              " does not exist");
      tell_not_read(none, nothing_read);
      return {};
    }
    if (!read) {
      say("=> Error opening Images *.hbin : " + current_name());
      img_opn = false;
      read_report none;
      none.not_read = not_read;
      tell_not_read(none, "No image could be read:");
      return {};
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
      return {};
    }
    detail::resize_all_and_paint_last();
    std::vector<std::string> said = common_end(hbin_paths(image_file), offsets);
    tell_not_read(hbin_report(), places_kept);
    return said;
  }

  std::vector<std::string> files;
  multiple_files_from_string(image_file, files);
  shown_stack before = take_stack();
  read_report report;
  const int32_t read = read_files_into_stack(files, before.files_text, report);
  if (read < 0 || (read == 0 && !keep_every_place)) {
    // Nothing to show in the place of what was shown.
    if (read < 0) report.not_read.push_back(vorx::message_reason(detail::image_read_failure));
    put_back(std::move(before));
    main_win();
    if (img_opn)
      paint(img_n);
    else
      putpaint();
    // Kept only when there were images to keep.
    tell_not_read(report, img_opn ? before_kept : nothing_read);
    return {};
  }
  // The last image is the one shown, read or kept empty.
  img_opn = true;
  img_n = n_img;
  if (!image_unread_reason(job(), n_img).empty()) paint(n_img);
  std::vector<std::string> said = common_end(files, offsets);
  tell_not_read(report, report.not_read.empty() ? stand_ins_only : places_kept);
  return said;
}

}  // namespace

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
  std::string code = file_im(img_n);
  if (code.find('.') != std::string::npos) code = vorx::file_stem(code);
  code = trimmed(code);
  ipeak_file = vorx::file_exists(code + "_peaks.inf");
  upeak_file = vorx::file_exists(code + "_unindexed_peaks.inf");
}

}  // namespace tessaryne

// view/read_images.cpp: one detector image file read into its place in the
// image stack, the reader chosen by the file name's ending; the image's
// header, flips, orientation and display follow.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state/global_parameters.hpp"
#include "images/comment_header.hpp"
#include "images/series/hbinary_images.hpp"
#include "images/read_laue_image.hpp"
#include "images/tiff_image.hpp"
#include "kit/codes.hpp"
#include "kit/graphics.hpp"
#include "kit/windows.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "images/binary_images.hpp"
#include "peaks/image_treatment.hpp"
#include "view/main_window.hpp"
#include "app/utilities.hpp"
#include "view/window_detail.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

using detail::say;

// Kept from one image to the next: the acquisition record of the last TIFF,
// and the motor and environment values handed to the header builder.
image_conditions_type icd;
std::array<float, 4> motors{};
std::array<float, 5> environment{};

std::string trimmed(std::string_view s) { return std::string(vorx::trim_right(s)); }

bool ends_with(std::string_view s, std::string_view e) { return s.size() >= e.size() && s.substr(s.size() - e.size()) == e; }
bool ends_with_any(std::string_view s, std::initializer_list<std::string_view> es) {
  for (std::string_view e : es)
    if (ends_with(s, e)) return true;
  return false;
}

int32_t nearest_int32(float v) {
  // Far beyond the counts of any detector, but a damaged file must not
  // overflow the conversion.
  if (!(std::fabs(v) < 2.1e9f)) return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
  return static_cast<int32_t>(std::lround(v));
}

enum class layout { bn, raw, asc };

// The three layouts read here. False after the failure line was printed.
bool read_plain(const std::string& path, layout kind, image_i32 image) {
  const int32_t nr = image.nrow, nc = image.ncol;
  vorx::unit_options opt;
  opt.form = kind == layout::asc ? vorx::unit_form::formatted : vorx::unit_form::stream;
  int iostat = 0;
  const int32_t unit = vorx::open_free_unit(path, opt, iostat);
  if (unit < 0 || iostat != 0) {
    detail::image_read_failed(" ===> Error opening image file " + path);
    return false;
  }
  const std::size_t n = image.size();
  bool ok = true;
  if (kind == layout::bn) {
    std::vector<float> buf(n);
    ok = vorx::read_bytes(unit, buf.data(), n * sizeof(float)) >= 0;
    if (ok)
      for (int32_t i = 1; i <= nr; ++i)
        for (int32_t j = 1; j <= nc; ++j)
          image(i, j) = nearest_int32(buf[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nc) + (j - 1)]);
  } else if (kind == layout::raw) {
    std::vector<uint8_t> buf(n * 2);
    ok = vorx::read_bytes(unit, buf.data(), buf.size()) >= 0;
    if (ok)
      for (std::size_t k = 0; k < n; ++k) image.data[k] = buf[2 * k] << 8 | buf[2 * k + 1];
  } else {
    std::string record;
    for (int32_t i = 1; i <= nr && ok; ++i)
      for (int32_t j = 1; j <= nc && ok; ++j) {
        int32_t v = 0;
        ok = vorx::read_record(unit, record) == 0 && vorx::read_list(record, {v}) == vorx::read_ok;
        if (ok) image(i, j) = v;
      }
  }
  vorx::close_unit(unit);
  if (!ok) {
    const char* what = kind == layout::bn ? " ===> Error reading BN image file "
                       : kind == layout::raw ? " ===> Error reading RAW image file "
                                             : " ===> Error reading ASC image file ";
    detail::image_read_failed(what + path);
  }
  return ok;
}

void no_image_read() {
  say("      No image is read! ");
  img_opn = false;
}

}  // namespace

void detail::image_read_failed(const std::string& line) {
  say(line);
  if (image_read_failure.empty()) image_read_failure = std::string(vorx::trim_both(line));
}

void read_laue_images(bool show) {
  using vorx::fmt;
  if (img_n < 1 || img_n > data2d.nimg() || img_n > hd.size() || img_n > img_spdl.size()) return;
  img_gam_ang(img_n) = 0.0f;
  img_chi_ang(img_n) = 0.0f;
  img_phi_ang(img_n) = 0.0f;
  nrow = lauediff.np_v;
  ncol = lauediff.np_h;
  motors = {};
  environment = {};
  bool header_built = false;
  // The acquisition record belongs to the image just read: a record left by
  // an earlier TIFF must not reach the header of an image of another kind.
  bool tiff_present = false;
  say(fmt("(a,i5,a,i5,a)", {"=> Trial to read and image of Nrow=", nrow, " and Ncol=", ncol, " pixels"}));
  if (data2d.nrow() != nrow || data2d.ncol() != ncol) {
    detail::image_read_failed(" ===> The image stack does not have the size of the instrument's detector");
    no_image_read();
    return;
  }

  const std::string path = trimmed(image_file);
  const bool reo_road = !ends_with_any(path, {".tif", ".TIF", ".bin", ".BIN"}) &&
                        path.find(".mccd") == std::string::npos && path.find(".kcd") == std::string::npos &&
                        ends_with_any(path, {".reo", ".REO", ".img", ".IMG"});
  // Every reader takes a file of the disc, and only one: a device would be
  // read without end. A .reo or .img that cannot be read has its stand-in.
  if (const int code = vorx::readable_file(path); code != 0 && !reo_road) {
    detail::image_read_failed(" ===> The image file " + path + " " + vorx::unreadable_reason(code));
    no_image_read();
    return;
  }
  std::span<int32_t> slice = data2d.image(img_n);
  image_i32 plane = data2d.plane(img_n);
  bool ok = false;

  if (ends_with_any(path, {".tif", ".TIF"})) {
    say("=> tif file selected");
    // The reader takes uncompressed 16-bit images only: a file shorter than
    // such an image of the detector's size was cut short, whatever its
    // header then says about the image's size.
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    const std::uintmax_t least = 8 + 2 * static_cast<std::uintmax_t>(nrow) * static_cast<std::uintmax_t>(ncol);
    if (!ec && bytes < least) {
      img_opn = false;
      return detail::image_read_failed(" ===> The TIF file " + path + " is cut short: it holds " +
                                       std::to_string(bytes) + " bytes, an image of " + std::to_string(nrow) + " x " +
                                       std::to_string(ncol) + " pixels needs " + std::to_string(least));
    }
    int32_t nr = nrow, nc = ncol;
    read_tiff_image(path, slice, nr, nc, ok, icd);
    if (tiff_read_error) {
      detail::image_read_failed(" ===> " + trimmed(tiff_read_error_message));
    } else if (ncol > 6000) {
      std::string comment = icd.comment;
      const detector_values_type values{static_cast<float>(nrow), static_cast<float>(ncol),
                                        lauediff.dim_h / static_cast<float>(vorx::two_pi), lauediff.dim_v, 0.0f};
      set_header(hd(img_n), comment, 1400, values);
      if (hd(img_n).n_motors > 0 && !hd(img_n).motor_values.empty()) img_spdl(img_n) = hd(img_n).motor_value(1, 1);
      header_built = true;
    } else {
      img_spdl(img_n) = icd.spindle_angle;
      motors[0] = icd.spindle_angle;
      environment[0] = icd.temp_initial;
      environment[1] = icd.temp_final;
      environment[2] = (icd.temp_min + icd.temp_max) / 2.0f;
      write_icd(icd);
      tiff_present = true;
    }
    if (!ok) {
      img_opn = false;
      detail::image_read_failed(" ===> Error reading TIF file " + path);
      say("      No image is read! ");
      return;
    }
  } else {
    const bool bin = ends_with_any(path, {".bin", ".BIN"});
    const bool mccd = !bin && path.find(".mccd") != std::string::npos;
    const bool kcd = !bin && !mccd && path.find(".kcd") != std::string::npos;
    const bool reo = !bin && !mccd && !kcd && ends_with_any(path, {".reo", ".REO", ".img", ".IMG"});
    if (bin || mccd || kcd || reo) {
      if (bin) {
        read_binary_image(path, nrow, ncol, slice, ok);
      } else if (reo) {
        read_reo_image(path, nrow, ncol, slice, ok);
      } else {
        int32_t nr = nrow, nc = ncol;
        read_laue_image(path, nr, nc, slice, ok);
      }
      if (!ok) {
        const std::string line = " ===> The file " + path + " couldn't be read properly. NO IMAGE is read!";
        if (!reo) return detail::image_read_failed(line);
        say(line);
        say(" ===> A dummy image is generated!");
        std::fill(slice.begin(), slice.end(), 20);
        detail::image_read_warning = "could not be read; a uniform image of 20 counts stands in its place";
      }
      img_spdl(img_n) = 0.0f;
    } else if (ends_with_any(path, {".asc", ".ASC"})) {
      if (!read_plain(path, layout::asc, plane)) return no_image_read();
    } else if (ends_with_any(path, {".bn", ".BN"})) {
      say("=> bn file selected");
      if (!read_plain(path, layout::bn, plane)) return no_image_read();
    } else if (ends_with_any(path, {".raw", ".RAW"})) {
      say("=> Raw image file selected");
      if (!read_plain(path, layout::raw, plane)) return no_image_read();
    } else {
      say("=> Bitmap file selected");
      int32_t bmp = 0;
      kit::WBitmapCreate(bmp, ncol, nrow);
      kit::WInfoError(kit::error_last);  // a failure left by an earlier call is not this load's
      kit::WBitmapLoad(bmp, path, kit::bitmap_load_into);
      if (kit::WInfoError(kit::error_last) != 0) {
        // A text or any other file that is no picture: the bitmap would stay
        // white and be shown as an image of counts 16777215.
        kit::WBitmapDestroy(bmp);
        detail::image_read_failed(" ===> The file " + path +
                                  " is no image the program reads (TIFF, .hbin, .bin, .raw, .bn, .asc or a BMP, PNG, "
                                  "JPEG or PCX picture)");
        no_image_read();
        return;
      }
      std::vector<int32_t> buffer(static_cast<std::size_t>(ncol) * static_cast<std::size_t>(nrow), 0);
      kit::WBitmapPutData(bmp, buffer);
      for (int32_t r = 1; r <= nrow; ++r)
        for (int32_t c = 1; c <= ncol; ++c)
          plane(nrow + 1 - r, c) =
              buffer[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(ncol) + static_cast<std::size_t>(c - 1)];
      kit::WBitmapDestroy(bmp);
      img_opn = true;
      img_spdl(img_n) = 0.0f;
    }
  }

  // Common end of every image read.
  img_opn = true;
  if (lauediff.flip_h || lauediff.flip_v) flip_2d(plane, lauediff.flip_v, lauediff.flip_h);
  if (!header_built) {
    bool built = false;
    header_type& h = hd(img_n);
    make_laue_header(lauediff, motors, environment, h, built);
    if (tiff_present && built) {
      h.user_lc_date_time = vorx::cut(trimmed(h.user_lc_date_time) + " " + trimmed(icd.user_name) + " " +
                                          trimmed(icd.date_time) + " " + trimmed(icd.host_name),
                                      header_user_length);
      h.title = vorx::cut(trimmed(icd.comment) + " " + trimmed(icd.sample_name), header_title_length);
      if (!h.time) h.time.emplace(static_cast<std::size_t>(std::max(h.n_frames, 1)), 0.0f);
      if (h.time->empty()) h.time->push_back(0.0f);
      (*h.time)[0] = icd.exposition_time;
    }
  }
  orientation_update up;
  up.setting = setting_in_force(job(), img_n);
  up.u_angles = curr_u_angles;
  update_orientation(job(), up);
  exclr.imax = nrow;
  exclr.jmax = ncol;
  say(fmt("(a,f8.3)", {"=> Spindle Angle", img_spdl(img_n)}));
  const std::string name = img_n <= file_im.size() ? trimmed(file_im(img_n)) : std::string();
  startworking("Resizing image " + name + ".");
  resizeloadedimage(img_n);
  if (show) paint(img_n);
}

}  // namespace tessaryne

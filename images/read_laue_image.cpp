// images/read_laue_image.cpp: one detector image by the extension of its
// file name, and the .bin and .raw layouts.
#include "images/read_laue_image.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <vector>

#include "images/binary_files.hpp"
#include "images/console_line.hpp"
#include "images/pixel_blocks.hpp"
#include "images/hbin_file.hpp"
#include "peaks/image_treatment.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

constexpr std::size_t full_name_length = 512;
// The longest known form has four characters, so a cut at five never turns a longer extension into
// a known one: "tiffxy" becomes "tiffx" and stays unknown.
constexpr std::size_t ext_length = 5;
constexpr std::size_t mess_length = 135;  // the direct-access reader's message, as printed
constexpr int32_t max_length = 3000;      // largest .hbin header accepted, bytes
// The .kcd header (kcd_header, 4100 bytes) is skipped: nothing in it is used.
constexpr int64_t kcd_header_bytes = 4100;

enum class layout { tiff, reo, raw, mccd, kcd, bn, bin, hbin, unknown };

// The forms of each layout, compared exactly, in this order.
layout layout_of(std::string_view ext) {
  auto is = [&](std::initializer_list<std::string_view> forms) {
    return std::find(forms.begin(), forms.end(), ext) != forms.end();
  };
  if (is({"tif", "TIF", "tiff", "TIFF"})) return layout::tiff;
  if (is({"reo", "REO", "img", "IMG"})) return layout::reo;
  if (is({"raw", "RAW"})) return layout::raw;
  if (is({"mccd", "MCCD", "mCCD"})) return layout::mccd;
  if (is({"kcd", "KCD", "Kcd"})) return layout::kcd;
  if (is({"bn", "BN"})) return layout::bn;
  if (is({"bin", "BIN"})) return layout::bin;
  if (is({"hbin", "HBIN"})) return layout::hbin;
  // The forms are listed one by one rather than folded to one case, so a spelling outside the
  // lists, such as "Tif" or "Hbin", ends here.
  return layout::unknown;
}

// Each factor is widened before the product, so 50000 x 50000 gives 2500000000 instead of
// overflowing int32. A zero or negative size counts as no pixels, since a negative one would
// otherwise turn into a huge unsigned number.
std::size_t pixels(int32_t nrow, int32_t ncol) {
  return nrow > 0 && ncol > 0 ? static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol) : 0;
}

// The -1 of a failed stat is below any length a caller can require, so a length check refuses such
// a file without a test of its own.
int64_t size_of_file(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The array may be larger than the image. The message is printed here, so a caller that gets false
// has only to set its own status.
bool image_holds(std::span<int32_t> image, int32_t nrow, int32_t ncol, const std::string& name) {
  if (image.size() >= pixels(nrow, ncol)) return true;
  console_line(" => ERROR: The image array is too small for " + std::to_string(nrow) + " x " + std::to_string(ncol) +
               " pixels of file: " + name);
  return false;
}

// TIFF and .mccd: the TIFF reader's failure is printed unless the file is
// wider than 4000 columns (the caller handles wide images itself).
void report_tiff(int32_t ncol, bool& ok) {
  // The outcome comes from the TIFF reader's own error state, not from ok, and must be looked at
  // before another TIFF read can change it. At 4001 columns the line is left out, but ok still
  // becomes false.
  if (!tiff_read_error) return;
  if (ncol <= 4000) console_line(" => " + std::string(vorx::trim_right(tiff_read_error_message)));
  ok = false;
}

// The direct-access readers' failure, printed.
void report_direct(bool ok, const std::string& mess) {
  if (!ok) console_line(" => " + vorx::cut(mess, mess_length));
}

void read_hbin(const std::string& full_name, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok,
               const read_laue_image_options& opt) {
  header_type hdr;
  std::string mess;
  int32_t unit = -1;
  read_header_2d_image(full_name, max_length, hdr, ok, mess, unit, {opt.comment_text, opt.comment_length});
  // The guard gets the unit before the first return, so every way out below passes through its
  // destructor. A unit of zero or less is handed over as -1.
  vorx::unit_guard file(unit > 0 ? unit : -1);
  if (hdr.nrow != nrow || hdr.ncol != ncol) {
    console_line(" => Error: incompatible size of images, Instrument size: " + vorx::write_i(nrow, 8) +
                 vorx::write_i(ncol, 8));
    console_line(" => Image size (according to header),    Rows & Columns: " + vorx::write_i(hdr.nrow, 8) +
                 vorx::write_i(hdr.ncol, 8));
    // An unreadable header also gives sizes that differ: say why as well.
    if (!ok) console_line(" ===> " + std::string(vorx::trim_right(mess)));
    ok = false;
    return;
  }
  // Reached when the sizes agree but the header reader still reported a failure; ok is already
  // false and only the reason remains to be printed.
  if (!ok) {
    console_line(" ===> " + std::string(vorx::trim_right(mess)));
    return;
  }
  // The header's sizes equal nrow and ncol by now, so this one check covers the frame that is read
  // next.
  if (!image_holds(image, nrow, ncol, full_name)) {
    ok = false;
    return;
  }
  if (!read_binary_2d_image(unit, hdr, image, 1)) {
    console_line(" ===> Error reading the first frame of file: " + full_name);
    ok = false;
    return;
  }
  // The header is handed over only after the frame has been read. On any earlier return the caller
  // keeps the empty header that read_laue_image put there. The move comes last because hdr is
  // needed by the frame reader.
  if (opt.header) *opt.header = std::move(hdr);
}

// .bn: 32-bit reals read as their bit patterns into the plane, then each
// turned into its nearest integer there.
void read_bn(const std::string& full_name, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok) {
  std::string mess;
  read_binary_file_2d_32bits(full_name, 0, nrow, ncol, image, ok, mess);
  report_direct(ok, mess);
  if (!ok) return;
  const std::size_t n = pixels(nrow, ncol);
  for (std::size_t k = 0; k < n; ++k) {
    // NaN has to be tested first: it compares false with both limits and would reach lround. The
    // literal 2147483647.0f is rounded to 2147483648, so the largest float that passes the upper
    // test is 2147483520, which fits an int32. As examples, 2.5 becomes 3 and -2.5 becomes -3.
    const float v = std::bit_cast<float>(image[k]);
    // Halves go away from zero (std::lround), never to even; values beyond
    // the integers are held at the ends of the range.
    if (std::isnan(v))
      image[k] = 0;
    else if (v >= 2147483647.0f)
      image[k] = INT32_MAX;
    else if (v <= -2147483648.0f)
      image[k] = INT32_MIN;
    else
      image[k] = static_cast<int32_t>(std::lround(v));
  }
}

}  // namespace

void read_laue_image(std::string_view filename, int32_t& nrow, int32_t& ncol, std::span<int32_t> image, bool& ok,
                     const read_laue_image_options& opt) {
  // Cleared before anything can fail, so that a header object used again never shows the previous
  // image's values after a failure or for another layout.
  if (opt.header) *opt.header = header_type{};
  const std::string fname(vorx::trim_right(filename));

  // The extension comes from the base name: a dot in a directory
  // ("/data.old/image") is none.
  std::string dotted;
  vorx::get_extension(fname, dotted, true);
  if (dotted.empty()) {
    console_line(" => Image file without extension! ");
    ok = false;
    return;
  }
  const std::string ext = vorx::cut(std::string_view(dotted).substr(1), ext_length);
  // Given out before the layout is chosen, so the caller also learns an extension that is then
  // refused as unknown.
  if (opt.extension) *opt.extension = ext;
  const std::string full_name = opt.directory
                                    ? std::string(vorx::trim_right(*opt.directory)) + "/" + fname
                                    : vorx::cut(fname, full_name_length);
  ok = true;

  std::string mess;
  switch (layout_of(ext)) {
    case layout::tiff: {
      image_conditions_type record;
      read_tiff_image(full_name, image, nrow, ncol, ok, record);
      // Comment and conditions are copied before the error is looked at, so they are set after a
      // failed read too. A comment_length of zero hands the comment over at its own length.
      if (opt.comment_text)
        *opt.comment_text = opt.comment_length ? vorx::fixed(record.comment, opt.comment_length) : record.comment;
      if (opt.conditions) *opt.conditions = record;
      report_tiff(ncol, ok);
      return;
    }
    case layout::reo:
      read_reo_image(full_name, nrow, ncol, image, ok);
      return;
    case layout::raw:
      // Differs from .reo only in the byte swap; write_raw_binary_image below stores the high byte
      // first.
      read_binary_file_2d_16bits(full_name, 0, nrow, ncol, image, ok, mess, {.column_order = true, .swap = true});
      report_direct(ok, mess);
      return;
    case layout::mccd: {
      image_conditions_type record;
      read_tiff_image(full_name, image, nrow, ncol, ok, record);
      if (opt.conditions) *opt.conditions = record;
      // A wide image that the TIFF reader refused is not read: it must not
      // come back as read, whatever its width.
      report_tiff(ncol, ok);
      if (!ok) return;
      // The .tif case returns its plane as the reader left it; only .mccd is flipped, and only
      // after a successful read.
      flip_2d(image_i32(image.data(), nrow, ncol), true, false);
      return;
    }
    case layout::kcd:
      read_binary_file_2d_16bits(full_name, kcd_header_bytes, nrow, ncol, image, ok, mess);
      report_direct(ok, mess);
      return;
    case layout::bn:
      read_bn(full_name, nrow, ncol, image, ok);
      return;
    case layout::bin:
      read_simple_binary_image(full_name, nrow, ncol, image, ok);
      return;
    case layout::hbin:
      read_hbin(full_name, nrow, ncol, image, ok, opt);
      return;
    case layout::unknown:
      console_line(" => Image file of unknown type, extension: " + ext);
      ok = false;
      return;
  }
}

void read_reo_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok) {
  ok = false;
  std::string mess;
  read_binary_file_2d_16bits(filename, 0, nrow, ncol, image, ok, mess, {.column_order = true});
  report_direct(ok, mess);
}

// The file holds two 4-byte sizes, rows then columns, followed by 16-bit values, all low byte
// first. Nothing is printed here: the status tells the caller how far the read came, and rows and
// cols hold the file's own sizes once the first 8 bytes are read, even when they are refused.
bin_image_result read_bin_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image) {
  bin_image_result r;
  const std::string name(vorx::trim_right(filename));
  if (!vorx::file_exists(name)) return r;
  vorx::unit_guard own;
  // A file already connected to a unit is read through that unit. It is rewound because the sizes
  // are read from the current position, and it is not given to the guard, so it stays with whoever
  // opened it.
  int32_t unit = vorx::unit_of_file(name);
  if (unit > 0) {
    vorx::rewind_unit(unit);
  } else {
    int st = 0;
    unit = vorx::open_free_unit(name, {vorx::unit_action::read, vorx::unit_status::old, vorx::unit_form::stream, 0, false},
                                st);
    if (unit < 0) {
      r.status = bin_image_status::not_opened;
      return r;
    }
    own.reset(unit);
  }
  std::array<unsigned char, 8> head{};
  if (vorx::read_bytes(unit, head.data(), head.size()) != 0) {
    r.status = bin_image_status::no_sizes;
    return r;
  }
  // Put together byte by byte, so the host's order does not matter: the bytes a0 0f 00 00 give
  // 4000.
  r.rows = static_cast<int32_t>(pixel_blocks::load_u32(head.data(), false));
  r.cols = static_cast<int32_t>(pixel_blocks::load_u32(head.data() + 4, false));
  // The tests for negative sizes are needed although the sizes agree: pixels() counts such an
  // image as empty, and it would otherwise be reported as read.
  if (r.rows != nrow || r.cols != ncol || nrow < 0 || ncol < 0) {
    r.status = bin_image_status::other_sizes;
    return r;
  }
  const std::size_t n = pixels(nrow, ncol);
  if (image.size() < n) {
    r.status = bin_image_status::array_too_small;
    return r;
  }
  // Checked before the first value is stored, so a short file leaves the image untouched. An image
  // of 4000 x 4000 needs 32000008 bytes; a longer file is accepted.
  if (size_of_file(name) < 8 + 2 * static_cast<int64_t>(n)) {
    r.status = bin_image_status::too_short;
    return r;
  }
  // The offset is ignored: read_u16_widened asks for its chunks in rising order without gaps, and
  // the unit already stands just behind the 8 bytes of sizes. This is also why start is 0 below.
  // Fetching in another order would need a seek here.
  const auto fetch = [unit](unsigned char* buf, int64_t, std::size_t bytes) {
    return vorx::read_bytes(unit, buf, bytes) == 0;
  };
  r.status = pixel_blocks::read_u16_widened(fetch, 0, n, image.data(), false) ? bin_image_status::read
                                                                               : bin_image_status::not_read;
  return r;
}

void read_simple_binary_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image,
                              bool& ok) {
  const std::string name(vorx::trim_right(filename));
  const bin_image_result r = read_bin_image(name, nrow, ncol, image);
  ok = r.status == bin_image_status::read;
  switch (r.status) {
    case bin_image_status::not_opened:
      console_line(" => Error opening file: " + name);
      break;
    case bin_image_status::array_too_small:
      // Called for its message only; the same comparison has already failed in read_bin_image.
      image_holds(image, nrow, ncol, name);
      break;
    case bin_image_status::too_short:
      console_line(" => Error reading in file: " + name + " (too short for " + std::to_string(nrow) + " x " +
                   std::to_string(ncol) + " pixels)");
      break;
    case bin_image_status::not_read:
      console_line(" => Error reading in file: " + name);
      break;
    // Sizes that are missing or differ print nothing here; the caller sees them only as ok being
    // false.
    default:
      break;
  }
}

vorx::file_write_status write_simple_binary_image(std::string_view filename, int32_t nrow, int32_t ncol,
                                                  std::span<const int32_t> image) {
  const std::size_t n = pixels(nrow, ncol);
  // Refused before any file is touched, with EINVAL as the error.
  if (image.size() < n) return {std::string(vorx::trim_right(filename)), EINVAL, vorx::write_step::create, false};
  std::vector<unsigned char> bytes(8 + 2 * n);
  pixel_blocks::store_u32(bytes.data(), static_cast<uint32_t>(nrow), false);
  pixel_blocks::store_u32(bytes.data() + 4, static_cast<uint32_t>(ncol), false);
  // The values follow in the order of the plane, as read_bin_image expects them. Only the low 16
  // bits are kept: 70000 is stored as 4464.
  for (std::size_t k = 0; k < n; ++k)
    pixel_blocks::store_u16(bytes.data() + 8 + 2 * k, static_cast<uint16_t>(image[k] & 0xffff), false);
  vorx::file_write_status st;
  write_bin_file(filename, bytes, static_cast<int64_t>(bytes.size()), &st);
  return st;
}

vorx::file_write_status write_raw_binary_image(std::string_view filename, int32_t nrow, int32_t ncol,
                                               std::span<const int32_t> image) {
  const std::size_t n = pixels(nrow, ncol);
  if (image.size() < n) return {std::string(vorx::trim_right(filename)), EINVAL, vorx::write_step::create, false};
  std::vector<unsigned char> bytes(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    // Unlike the .bin writer, this one holds large values at the top of the range: 70000 is stored
    // as 65535, not 4464. Negative values still keep their low 16 bits.
    const uint16_t v = image[k] > 65535 ? uint16_t{65535} : static_cast<uint16_t>(image[k] & 0xffff);
    pixel_blocks::store_u16(bytes.data() + 2 * k, v, true);
  }
  vorx::file_write_status st;
  write_bin_file(filename, bytes, static_cast<int64_t>(bytes.size()), &st);
  return st;
}

}  // namespace tessaryne

// images/tiff_image.cpp: the detector TIFF reader, its acquisition record
// and the headerless big-endian 16-bit reader.
#include "images/tiff_image.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "images/console_line.hpp"
#include "images/pixel_blocks.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace {

// Records the reason in the shared error flag and message, which stay set until init_tiff_read. It
// does not stop the caller, so each caller returns by itself or tests tiff_read_error later, and a
// second call replaces the first message.
[[gnu::cold]] void tiff_fail(std::string_view why) {
  tiff_read_error = true;
  tiff_read_error_message = vorx::cut(why, tiff_read_error_message_length);
}

// A name that cannot be examined counts as an empty file. For the TIFF reader that makes byte_at
// give 0 everywhere, so the signature test refuses the file; for a raw image the length test does.
int64_t size_of_file(std::string_view name) {
  struct stat st {};
  const std::string n(vorx::trim_right(name));
  if (::stat(n.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

// Makes buffer1 hold the record of the byte at `offset`.
void load_record_of(tiff_reader& rd, int64_t offset) {
  // Records are numbered from 1: offset tiff_record_length - 1 lies in record 1, offset
  // tiff_record_length in record 2. The -1 that open_tif_data puts in irec matches no record, so
  // the first byte asked for is always loaded from the file.
  const int32_t rec = static_cast<int32_t>(offset / tiff_record_length) + 1;
  if (rec == rd.irec) return;
  rd.buffer1.fill(0);
  const int64_t first = static_cast<int64_t>(rec - 1) * tiff_record_length;
  // The last record of a file is usually shorter than the buffer. Only the bytes that exist are
  // asked for, and the rest keeps the zeros of the fill above.
  const int64_t have = std::clamp<int64_t>(rd.file_bytes - first, 0, tiff_record_length);
  if (have > 0 && vorx::set_byte_position(rd.iunit, first) == 0)
    if (vorx::read_bytes(rd.iunit, rd.buffer1.data(), static_cast<std::size_t>(have)) != 0) rd.buffer1.fill(0);
  // Set even when the read failed: the buffer then holds zeros, and the same record is not tried
  // again for each of its bytes.
  rd.irec = rec;
}

// Every header value is built from this. A byte outside the file is 0, so a directory with wild
// offsets gives zeros instead of a read outside the buffer, and the callers need no range test of
// their own.
unsigned char byte_at(tiff_reader& rd, int64_t offset) {
  if (offset < 0 || offset >= rd.file_bytes) return 0;
  load_record_of(rd, offset);
  return rd.buffer1[static_cast<std::size_t>(offset % tiff_record_length)];
}

// Integer k (from 0) of an entry: 16-bit values (type 3) or 32-bit ones
// (type 4), inside the value field when they fit in its four bytes, else at
// the offset it holds. Nothing for other types.
std::optional<int64_t> entry_integer(tiff_reader& rd, const tiff_entry& e, int64_t k = 0) {
  // The size doubles as the type test: 0 marks a type that is not an integer this reader takes.
  const int64_t size = e.type == 3 ? 2 : e.type == 4 ? 4 : 0;
  if (size == 0) return std::nullopt;
  // The product is made in 64 bits so that a large count cannot overflow. Two 16-bit values take 4
  // bytes and lie in the field itself; three take 6, so the field then holds the offset of the
  // array. k is not compared with the count, which is left to the caller.
  const int64_t at = static_cast<int64_t>(e.count) * size <= 4 ? e.field : tiff_read_int4(rd, e.field);
  // 16-bit values come back as 0 to 65535, but 32-bit ones are signed: from 2^31 on they are
  // negative, and a caller that needs the unsigned value must convert it back, as strips_of does
  // for offsets.
  return size == 2 ? tiff_read_int2(rd, at + k * size) : tiff_read_int4(rd, at + k * size);
}

// The real of an entry: rational (type 5) or double (type 12) at the offset
// of the value field; a single float (type 11) or an integer is taken too,
// since files that store a temperature so mean that value.
std::optional<float> entry_real(tiff_reader& rd, const tiff_entry& e) {
  switch (e.type) {
    case 5:
      return tiff_get_rational(rd, tiff_read_int4(rd, e.field));
    case 12:
      return tiff_get_double(rd, tiff_read_int4(rd, e.field));
    case 11:
      // A float fills the four bytes of the field exactly, so the field is the value and not an
      // offset; its bits are taken over unchanged.
      return std::bit_cast<float>(static_cast<uint32_t>(tiff_read_int4(rd, e.field)));
    case 3:
    case 4:
      // The optional can be dereferenced without a test because entry_integer gives a value for
      // both of these types.
      return static_cast<float>(*entry_integer(rd, e));
    default:
      return std::nullopt;
  }
}

// YYYY:MM:DD HH:MM:SS becomes HH:MM:SS DD/MM/YYYY.
std::string rearranged_date(const std::string& s, int32_t count) {
  // With a count of 20, "2019:03:07 14:05:09" becomes "14:05:09 07/03/2019". The time begins at
  // index 11, after the date and one blank; the min keeps substr from throwing on a shorter text.
  // A count below 12 has no time, and the result then begins with the blank before the date.
  std::string time_part = count >= 12 ? s.substr(std::min<std::size_t>(11, s.size())) : std::string();
  return time_part + " " + vorx::substr1(s, 9, 10) + "/" + vorx::substr1(s, 6, 7) + "/" + vorx::substr1(s, 1, 4);
}

// The format tags the reader insists on, when the file gives them.
struct tiff_format {
  // Each of these four stays empty when its tag is absent or not of an integer type. open_tif_data
  // tests only the ones that are set, so a file that leaves a tag out is not refused for it.
  std::optional<int64_t> bits_per_sample;
  std::optional<int64_t> compression;
  std::optional<int64_t> samples_per_pixel;
  std::optional<int64_t> sample_format;
  // Set only when the strip offsets are integers, together with strip_offsets of the reader, so
  // that true means strips_of has an entry to work on.
  bool strips = false;
  bool tiles = false;
};

// Sends one directory entry to the image size, the acquisition record, the format or the reader's
// strip entries. Tags not listed are passed over, an entry of an unsuitable type leaves its target
// as it was, and a repeated tag overwrites the earlier value. No case depends on another, so the
// order of the tags in the file does not matter.
void store_entry(tiff_reader& rd, const tiff_entry& e, int32_t& width, int32_t& height, image_conditions_type& c, int64_t& data_offset,
                 tiff_format& format) {
  auto text = [&](std::size_t n) -> std::optional<std::string> {
    // Type 2 is ASCII text; a text tag of another type is ignored rather than read as characters.
    if (e.type != 2) return std::nullopt;
    return vorx::cut(tiff_get_string(rd, e.field, e.count), n);
  };
  auto set_real = [&](float& dst) {
    if (auto v = entry_real(rd, e)) dst = *v;
  };
  auto set_int = [&](int32_t& dst) {
    if (auto v = entry_integer(rd, e)) dst = static_cast<int32_t>(*v);
  };
  switch (e.tag) {
    case 256:
      set_int(width);
      break;
    case 257:
      set_int(height);
      break;
    case 258:
      if (auto v = entry_integer(rd, e)) format.bits_per_sample = *v;
      break;
    case 259:
      if (auto v = entry_integer(rd, e)) format.compression = *v;
      break;
    case 277:
      if (auto v = entry_integer(rd, e)) format.samples_per_pixel = *v;
      break;
    case 339:
      if (auto v = entry_integer(rd, e)) format.sample_format = *v;
      break;
    case 322:  // tile width, length, offsets and byte counts
    case 323:
    case 324:
    case 325:
      // Their presence alone is noted, since open_tif_data refuses a tiled image whatever the
      // values are.
      format.tiles = true;
      break;
    case 278:
      // The strip tags are kept as entries, not values: they may be arrays, and how they are read
      // depends on the other strip tags, which may still follow. strips_of reads them once the
      // whole directory is known.
      rd.rows_per_strip = e;
      break;
    case 279:
      rd.strip_byte_counts = e;
      break;
    case 270:
      if (auto t = text(icd_comment_length)) c.comment = *t;
      break;
    case 273:
      if (auto v = entry_integer(rd, e)) {
        format.strips = true;
        rd.strip_offsets = e;
        // For an array of offsets this is the first one, the start of the first strip.
        data_offset = *v;
        // The detector files that write several strips begin them right
        // after the 8-byte header; a file that begins them elsewhere is of
        // another kind.
        if (e.count > 1 && *v != 8)
          tiff_fail(" => ERROR: For Multiple strip TIFF file, this routine can handle only MORLAXE TIFF format.");
      }
      break;
    case 282:
      if (auto v = entry_real(rd, e)) c.x_resolution = static_cast<int32_t>(std::lround(10000.0f * *v));
      break;
    case 306:
      if (e.type == 2) {
        // The same limit that tiff_get_string sets, so that the count describes the text it really
        // returns.
        const int32_t count = std::min(e.count, static_cast<int32_t>(icd_comment_length));
        c.date_time = vorx::cut(rearranged_date(tiff_get_string(rd, e.field, e.count), count), icd_text_length);
      }
      break;
    case 315:
      if (auto t = text(icd_text_length)) c.user_name = *t;
      break;
    case 316:
      if (auto t = text(icd_text_length)) c.host_name = *t;
      break;
    case 1000:
      set_real(c.temp_initial);
      break;
    case 1001:
      set_real(c.temp_final);
      break;
    case 1002:
      if (auto t = text(icd_text_length)) c.sample_name = *t;
      break;
    case 1003:
      set_real(c.exposition_time);
      break;
    case 1004:
      set_real(c.spindle_angle);
      break;
    case 1005:
      set_int(c.tag_1005);
      break;
    case 1006:
      set_int(c.tag_1006);
      break;
    case 1007:
      set_int(c.tag_1007);
      break;
    case 1008:
      set_real(c.temp_min);
      break;
    case 1009:
      set_real(c.temp_max);
      break;
    default:
      break;
  }
}

// The pixel block of a file read by the header walk: bytes [start, start + n).
bool fetch_pixels(tiff_reader& rd, unsigned char* dst, int64_t start, std::size_t n) {
  // The whole block must lie inside the file size taken at opening, so a short file is refused
  // before anything is read into dst.
  if (start < 0 || start + static_cast<int64_t>(n) > rd.file_bytes) return false;
  // Header and pixel reads share one unit and one position, so the position is set before each
  // read and never assumed from the last one.
  if (vorx::set_byte_position(rd.iunit, start) != 0) return false;
  return vorx::read_bytes(rd.iunit, dst, n) == 0;
}

// Where the rows of an image lie: strip k holds rows k * rows .. (k + 1) *
// rows - 1 (the last strip fewer) from offsets[k] on. `fault` says why the
// directory's strips cannot be read, empty when they can.
struct strip_layout {
  std::vector<int64_t> offsets;
  int64_t rows = 0;
  std::string fault;
};

// Turns the strip entries into one offset for each strip, after checking that their number, rows
// and sizes agree with the image. Both nrow and row_bytes must be above 0, because they are
// divided by or into here; read_tiff_image returns earlier for an empty image.
strip_layout strips_of(tiff_reader& rd, int64_t data_offset, int64_t nrow, int64_t row_bytes) {
  strip_layout s;
  // Set for every image that has pixels: open_tif_data refuses one without strip offsets.
  const tiff_entry& e = *rd.strip_offsets;
  const int64_t n = e.count;
  const auto number = [](int64_t v) { return std::to_string(v); };
  // A file of several strips that gives neither their rows nor their sizes
  // holds them one after the other from the header on: one block.
  if (n > 1 && !rd.rows_per_strip && !rd.strip_byte_counts) {
    // The single block takes all nrow rows, so the later reads never look for a second strip. Its
    // start is 8 here, since store_entry refuses several strips that begin elsewhere.
    s.offsets = {data_offset};
    s.rows = nrow;
    return s;
  }
  // A strip holds at least one row, so more strips than rows cannot be right. This also bounds the
  // memory reserved for the offsets further down.
  if (n > nrow) {
    s.fault = " => ERROR: The TIF directory gives " + number(n) + " strips for an image of " + number(nrow) + " rows";
    return s;
  }
  // A file of one strip holds all rows in it, whatever its rows-per-strip tag says. A count of 0
  // or less starts from the same value and is refused below, where one strip is found to be
  // needed.
  std::optional<int64_t> rows = nrow;
  if (n > 1 && rd.rows_per_strip) {
    rows = entry_integer(rd, *rd.rows_per_strip);
  } else if (n > 1) {
    const auto first = entry_integer(rd, *rd.strip_byte_counts);
    // Without a rows tag the first strip's size tells them: for 1000 columns a row takes 2000
    // bytes, and a first strip of 16000 bytes holds 8 rows.
    rows = first ? std::optional<int64_t>(*first / row_bytes) : std::nullopt;
  }
  if (!rows || *rows < 1) {
    s.fault = " => ERROR: The TIF directory gives no number of rows per strip";
    return s;
  }
  s.rows = std::min(*rows, nrow);
  // Division rounded up, for a last strip that is not full: 2500 rows in strips of 1000 give 3499
  // / 1000 = 3 strips.
  const int64_t needed = (nrow + s.rows - 1) / s.rows;
  if (needed != n) {
    s.fault = " => ERROR: The TIF directory gives " + number(n) + " strips, its " + number(nrow) +
              " rows in strips of " + number(s.rows) + " need " + number(needed);
    return s;
  }
  // Checked before the loop so that entry_integer is not asked for a size beyond the end of its
  // array.
  if (rd.strip_byte_counts && rd.strip_byte_counts->count < n) {
    s.fault = " => ERROR: The TIF directory gives " + number(rd.strip_byte_counts->count) + " strip sizes for " +
              number(n) + " strips";
    return s;
  }
  s.offsets.reserve(static_cast<std::size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    const auto offset = entry_integer(rd, e, k);
    // The last strip needs only the rows left over: of 2500 rows in strips of 1000, strip 2 holds
    // 2500 - 2000 = 500.
    const int64_t held = std::min(s.rows, nrow - k * s.rows) * row_bytes;
    if (!offset) {
      s.fault = " => ERROR: The TIF strip offsets are no integers";
      return s;
    }
    if (rd.strip_byte_counts) {
      const auto bytes = entry_integer(rd, *rd.strip_byte_counts, k);
      // A strip larger than its rows need is accepted and the surplus ignored; a smaller one would
      // let the bytes of something else pass for pixels.
      if (!bytes || *bytes < held) {
        s.fault = " => ERROR: TIF strip " + number(k + 1) + " holds " + number(bytes.value_or(0)) +
                  " bytes, its rows need " + number(held);
        return s;
      }
    }
    // Offsets are 32-bit values of the file, never negative.
    s.offsets.push_back(static_cast<uint32_t>(*offset));
  }
  return s;
}

}  // namespace

// After a failed opening iunit is -1 and there is nothing to close.
tiff_reader::~tiff_reader() {
  if (iunit > 0) vorx::close_unit(iunit);
}

// Must run before each file: open_tif_data does not clear the flag, and one left from an earlier
// file would make it stop after the directory.
void init_tiff_read() {
  tiff_read_error = false;
  tiff_read_error_message.clear();
}

void init_icd(image_conditions_type& conditions) { conditions = image_conditions_type{}; }

int32_t tiff_read_int1(tiff_reader& rd, int64_t offset) { return byte_at(rd, offset); }

// Low byte first: bytes 2A 00 give 42. Both go through byte_at one by one, because a value may
// straddle two records.
int32_t tiff_read_int2(tiff_reader& rd, int64_t offset) { return byte_at(rd, offset) | (byte_at(rd, offset + 1) << 8); }

int32_t tiff_read_int4(tiff_reader& rd, int64_t offset) {
  // Put together as unsigned, since shifting a byte above 127 into the top of a signed int could
  // overflow; the conversion to signed comes last.
  const uint32_t v = uint32_t{byte_at(rd, offset)} | (uint32_t{byte_at(rd, offset + 1)} << 8) |
                     (uint32_t{byte_at(rd, offset + 2)} << 16) | (uint32_t{byte_at(rd, offset + 3)} << 24);
  return static_cast<int32_t>(v);
}

float tiff_get_rational(tiff_reader& rd, int64_t offset) {
  const int32_t first = tiff_read_int4(rd, offset);
  const int32_t second = tiff_read_int4(rd, offset + 4);
  if (first == 0) return 0.0f;
  return static_cast<float>(second) / static_cast<float>(first);
}

float tiff_get_double(tiff_reader& rd, int64_t offset) {
  uint64_t bits = 0;
  // The eight bytes are gathered low byte first into the bit pattern of the double, which is then
  // narrowed to float.
  for (int k = 0; k < 8; ++k) bits |= uint64_t{byte_at(rd, offset + k)} << (8 * k);
  return static_cast<float>(std::bit_cast<double>(bits));
}

// entry_offset is the place of the entry's value field, not of the text. Up to 4 characters lie in
// the field itself; a longer text lies at the offset the field holds. The count includes the
// closing NUL, which is left out: count 4 with "ABC" and a NUL gives the 3 characters "ABC".
std::string tiff_get_string(tiff_reader& rd, int64_t entry_offset, int32_t count) {
  if (count <= 0) return {};
  int64_t at = entry_offset;
  if (count > 4) {
    at = tiff_read_int4(rd, entry_offset);
    if (count > static_cast<int32_t>(icd_comment_length)) {
      console_line(" => Warning: ASCII Tag at ioffset " + vorx::write_i(at, 12) +
                   " is longer than 1400 characters and will not be fully read.");
      // One place of the limit still stands for the NUL, so a cut text has icd_comment_length - 1
      // characters.
      count = static_cast<int32_t>(icd_comment_length);
    }
  }
  std::string s(static_cast<std::size_t>(count - 1), ' ');
  for (int32_t k = 0; k + 1 < count; ++k) s[static_cast<std::size_t>(k)] = static_cast<char>(byte_at(rd, at + k));
  return s;
}

// Opens the file, checks its signature, walks the first directory and refuses formats the pixel
// loop cannot take. Failure is told through tiff_read_error alone. The file stays open in rd for
// the pixel reads that follow, until rd is destroyed or opens another file.
void open_tif_data(tiff_reader& rd, int32_t& width, int32_t& height, image_conditions_type& conditions,
                   int64_t& data_offset, std::string_view filename, std::optional<int32_t> unit) {
  // Forgets the record of a file read earlier with this reader; its bytes would otherwise be taken
  // for those of the new one.
  rd.irec = -1;
  if (rd.iunit > 0) vorx::close_unit(rd.iunit);
  const std::string name(vorx::trim_right(filename));
  // Opening a unit that is in use would close the file another part of the
  // program holds there: a free one serves instead.
  rd.iunit = unit && !vorx::unit_is_open(*unit) ? *unit : vorx::get_logunit();
  vorx::unit_options o;
  o.form = vorx::unit_form::stream;
  if (rd.iunit <= 0 || vorx::open_unit(rd.iunit, name, o) != 0) {
    // Marks that this reader holds no unit, so the destructor does not close one it failed to
    // open.
    rd.iunit = -1;
    tiff_fail(" => ERROR: Unable to open TIF image file: " + name);
    return;
  }
  // Must come before the first header read: byte_at compares every offset with this size and gives
  // 0 beyond it.
  rd.file_bytes = size_of_file(name);

  const int32_t b0 = tiff_read_int1(rd, 0), b1 = tiff_read_int1(rd, 1);
  // "MM" marks a big-endian TIFF. The readers here put values together low byte first, so such a
  // file is refused on its own, apart from files that are no TIFF at all.
  if (b0 == 'M' && b1 == 'M') {
    tiff_fail(" => ERROR: File is not a Laue TIF");
    return;
  }
  if (b0 != 'I' || b1 != 'I') {
    tiff_fail(" => ERROR: File is not a TIF file");
    return;
  }
  if (tiff_read_int2(rd, 2) != 42) {
    tiff_fail(" => ERROR: File is not a valid TIF file");
    return;
  }

  // Cleared only once the signature has passed: after an earlier failure the caller's width and
  // height are still its own.
  width = 0;
  height = 0;
  data_offset = 0;
  tiff_format format;
  // Taken as unsigned, so that a directory beyond 2 GiB keeps a positive offset.
  const int64_t ifd = static_cast<uint32_t>(tiff_read_int4(rd, 4));
  const int32_t entries = tiff_read_int2(rd, ifd);
  for (int32_t k = 0; k < entries; ++k) {
    // Entries of 12 bytes follow a 2-byte count: entry 3 begins at ifd + 2 + 36. Inside an entry
    // the tag is at 0, the type at 2, the count at 4 and the value field at 8.
    const int64_t at = ifd + 2 + 12 * static_cast<int64_t>(k);
    tiff_entry e;
    e.tag = tiff_read_int2(rd, at);
    e.type = tiff_read_int2(rd, at + 2);
    e.count = tiff_read_int4(rd, at + 4);
    e.field = at + 8;
    store_entry(rd, e, width, height, conditions, data_offset, format);
  }
  // The record is completed before the error test, so that it describes the file even when its
  // format is refused.
  conditions.npix_h = width;
  conditions.npix_v = height;
  conditions.file_name = vorx::cut(name, icd_file_name_length);
  // An error raised by store_entry during the walk ends here, before the format tests could
  // replace its message.
  if (tiff_read_error) return;

  // The pixel loop takes each pixel as one unsigned 16-bit value at its
  // place: anything else would be read as noise, so it is refused here.
  if (format.bits_per_sample && *format.bits_per_sample != 16)
    tiff_fail(" => ERROR: Only 16 bits per sample TIF images can be read, this one has " +
              std::to_string(*format.bits_per_sample));
  else if (format.compression && *format.compression != 1)
    tiff_fail(" => ERROR: Only uncompressed TIF images can be read, compression code: " +
              std::to_string(*format.compression));
  else if (format.samples_per_pixel && *format.samples_per_pixel != 1)
    tiff_fail(" => ERROR: Only one sample per pixel TIF images can be read, this one has " +
              std::to_string(*format.samples_per_pixel));
  // Signed or floating-point samples would be read as counts of 0 to 65535.
  else if (format.sample_format && *format.sample_format != 1)
    tiff_fail(" => ERROR: Only TIF images of unsigned integers can be read, this one has SampleFormat " +
              std::to_string(*format.sample_format) +
              (*format.sample_format == 2   ? " (signed integers)"
               : *format.sample_format == 3 ? " (floating point)"
                                            : ""));
  else if (format.tiles)
    tiff_fail(" => ERROR: TIF images stored in tiles cannot be read, only images stored in strips");
  else if (!format.strips && static_cast<int64_t>(width) * height > 0)
    tiff_fail(" => ERROR: TIF file without strip offsets: " + name);
}

// nrow and ncol come in as the size expected and go out as the size found in the file. ok is true
// only when all pixels were read; the checks of size, strips and file length all come before the
// first pixel is stored, so a file refused by them leaves the image untouched.
void read_tiff_image(std::string_view filename, std::span<int32_t> image, int32_t& nrow, int32_t& ncol, bool& ok,
                     image_conditions_type& conditions, bool column_order) {
  init_tiff_read();
  init_icd(conditions);
  ok = false;
  // Saved first, because open_tif_data overwrites both with the file's values.
  const int32_t expected_rows = nrow, expected_cols = ncol;
  tiff_reader rd;  // the TIFF file is closed on every path, with the reader

  int64_t data_offset = 0;
  open_tif_data(rd, ncol, nrow, conditions, data_offset, filename, tiff_unit);
  if (tiff_read_error) return;

  if (nrow != expected_rows) {
    tiff_fail("ERROR: Wrong HEIGHT of the image. In the inf file is defined " + vorx::write_i(expected_rows, 6) +
              "px but the tiff has actually " + vorx::write_i(nrow, 6) + "px.");
    return;
  }
  if (ncol != expected_cols) {
    tiff_fail("ERROR: Wrong WIDTH of the image. In the inf file is defined " + vorx::write_i(expected_cols, 6) +
              "px but the tiff has actually " + vorx::write_i(ncol, 6) + "px.");
    return;
  }
  console_line(" => TIFF image with " + vorx::write_i(nrow, 6) + " rows and " + vorx::write_i(ncol, 6) + " columns");

  // An empty image ends here with ok false and no message; the strip arithmetic below divides by
  // the row and strip sizes.
  if (nrow <= 0 || ncol <= 0) return;
  const std::size_t n = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
  if (image.size() < n) {
    tiff_fail(" => ERROR: The image array is too small for the TIF image: " + std::string(vorx::trim_right(filename)));
    return;
  }
  const int64_t row_bytes = 2 * static_cast<int64_t>(ncol);
  const strip_layout strips = strips_of(rd, data_offset, nrow, row_bytes);
  if (!strips.fault.empty()) {
    tiff_fail(strips.fault);
    return;
  }
  for (std::size_t k = 0; k < strips.offsets.size(); ++k) {
    // The same count of bytes as in strips_of: full strips, then whatever rows remain for the last
    // one.
    const int64_t held = std::min(strips.rows, nrow - static_cast<int64_t>(k) * strips.rows) * row_bytes;
    if (strips.offsets[k] < 0 || strips.offsets[k] + held > rd.file_bytes) {
      tiff_fail(" => ERROR: TIF image file too short for its pixels: " + std::string(vorx::trim_right(filename)));
      return;
    }
  }

  // The pixels as one stream of rows: byte b of it lies in strip b / strip
  // bytes, at its offset plus the rest; a read that crosses strips is split.
  const int64_t strip_bytes = strips.rows * row_bytes;
  // With strips of 2,000,000 bytes, a read of 4096 bytes at 1,999,000 takes 1000 bytes from the
  // end of strip 0 and then 3096 from the start of strip 1. This lets the block readers ask for
  // any stretch without knowing about strips.
  const auto fetch = [&](unsigned char* to, int64_t first, std::size_t bytes) {
    while (bytes > 0) {
      const auto k = static_cast<std::size_t>(first / strip_bytes);
      const int64_t within = first % strip_bytes;
      const std::size_t part = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(bytes), strip_bytes - within));
      if (!fetch_pixels(rd, to, strips.offsets[k] + within, part)) return false;
      to += part;
      first += static_cast<int64_t>(part);
      bytes -= part;
    }
    return true;
  };
  bool read = false;
  if (column_order) {
    // The file order is the storage order.
    read = pixel_blocks::read_u16_widened(fetch, 0, n, image.data(), false);
  } else {
    // The file goes row by row while the image is column-major, so the rows are transposed as they
    // are read. The last argument is false for little-endian words, the byte order open_tif_data
    // insists on.
    read = pixel_blocks::read_u16_rows_transposed(fetch, 0, nrow, ncol, image.data(), false);
  }
  if (!read) {
    tiff_fail(" => ERROR: Unable to read the pixels of TIF image file: " + std::string(vorx::trim_right(filename)));
    return;
  }
  ok = true;
}

// Prints the record one line at a time, to the given unit or, without one, to the console.
void write_icd(const image_conditions_type& c, std::optional<int32_t> unit) {
  auto out = [&](const std::string& line) {
    if (unit)
      vorx::write_record(*unit, line);
    else
      console_line(line);
  };
  auto t = [](const std::string& s) { return std::string(vorx::trim_right(s)); };
  out(" => Image information from file: " + t(c.file_name));
  out("    Host_Name           : " + t(c.host_name));
  out("    Time & Date         : " + t(c.date_time));
  out("    User                : " + t(c.user_name));
  out("    Sample              : " + t(c.sample_name));
  out("    Comment             : " + t(c.comment));
  out("    Spindle Angle       : " + vorx::write_f(c.spindle_angle, 8, 3));
  out("    Exposition Time     : " + vorx::write_f(c.exposition_time, 8, 1));
  out("    Initial  Temperature: " + vorx::write_f(c.temp_initial, 8, 3));
  out("    Final    Temperature: " + vorx::write_f(c.temp_final, 8, 3));
  out("    Minimal Temperature : " + vorx::write_f(c.temp_min, 8, 3));
  out("    Maximal Temperature : " + vorx::write_f(c.temp_max, 8, 3));
  out("    Number of pixels (H): " + vorx::write_i(c.npix_h, 6));
  out("    Number of pixels (V): " + vorx::write_i(c.npix_v, 6));
}

// The result is false on each failure, with the reason on the console; tiff_read_error is not used
// here. The unit is closed on every path by its guard.
bool read_raw_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image) {
  console_line(" => Raw file selected");
  const std::string name(vorx::trim_right(filename));
  const std::size_t n =
      nrow > 0 && ncol > 0 ? static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol) : std::size_t{0};
  vorx::unit_options o;
  o.form = vorx::unit_form::stream;
  int st = 0;
  vorx::unit_guard unit(vorx::open_free_unit(name, o, st));
  if (unit.get() < 0) {
    console_line(" => ERROR: Unable to open raw image file: " + name);
    return false;
  }
  // Tested before reading, so a refused file leaves the image as it was. A longer file is accepted
  // and its remaining bytes are not read.
  if (image.size() < n || size_of_file(name) < 2 * static_cast<int64_t>(n)) {
    console_line(" => ERROR: Raw image file too short for " + std::to_string(nrow) + " x " + std::to_string(ncol) +
                 " pixels: " + name);
    return false;
  }
  // The offset asked for is ignored: the unit reads on from where it stands, which is right only
  // while the blocks are asked for in file order from the start.
  const auto fetch = [&unit](unsigned char* buf, int64_t, std::size_t bytes) {
    return vorx::read_bytes(unit.get(), buf, bytes) == 0;
  };
  // The last argument is true because the words of this layout are big-endian.
  if (!pixel_blocks::read_u16_widened(fetch, 0, n, image.data(), true)) {
    console_line(" => ERROR: Unable to read raw image file: " + name);
    return false;
  }
  return true;
}

}  // namespace tessaryne

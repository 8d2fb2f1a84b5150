// images/binary_files.cpp: the direct-access readers and the raw writers of
// headerless binary files, on unit 111.
#include "images/binary_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cstring>
#include <vector>

#include "images/console_line.hpp"
#include "images/pixel_blocks.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

namespace rbf = binary_files;

namespace {

// Held as a 64-bit value so that the offset arithmetic below, such as a record number times this
// length, is done in 64 bits and works past 2 GB.
constexpr int64_t rec_len = rbf::bin_record_length;

const char* const everything_ok = " Everything is OK";

// Closes unit 111 at the end of a reader call, on every path once opened.
struct bin_file_closer {
  ~bin_file_closer() { close_bin_file(); }
};

// Non-positive extents count as no elements, and both factors are widened before multiplying, so
// large extents do not overflow 32 bits. Negative extents therefore look like an empty array here;
// image_fits has to test for them separately.
std::size_t count_of(int32_t nrow, int32_t ncol) {
  if (nrow <= 0 || ncol <= 0) return 0;
  return static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol);
}

// The one reader behind the six: `size` bytes per value, converted to T.
template <class T>
void read_binary_array(std::string_view filename, int64_t offset, int32_t nrow, int32_t ncol, std::span<T> dst,
                       bool& ok, std::string& message, const bin_read_options& opt, std::size_t size) {
  // Success is assumed from here on; only fail() changes the pair, so every early return below
  // must either have called it or mean success.
  ok = true;
  message = everything_ok;
  bin_reader rd;
  const std::string name(vorx::trim_right(filename));
  auto fail = [&](std::string_view why) {
    ok = false;
    message = std::string(why) + name;
  };
  if (open_bin_file(rd, name) != 0) {
    fail(" Error opening file: ");
    return;
  }
  // Declared only after the open succeeded. When unit 111 is already taken, open_bin_file fails,
  // and a closer declared earlier would close the file that another call still holds.
  bin_file_closer closer;
  rd.big_end = bigend_cpu();
  rd.swap = opt.swap;
  // The byte order comes from the caller's option alone: it tells how the file is written,
  // whatever the host's own order.
  const bool big = rd.swap;

  const std::size_t n = count_of(nrow, ncol);
  // An empty request succeeds without touching dst, but only after the open, so a file that cannot
  // be opened is still reported.
  if (n == 0) return;
  const std::size_t total = n * size;
  if (dst.size() < n) {
    fail(" Error: the array is too small for the values asked of file: ");
    return;
  }
  // A file too short for the range would otherwise come back as success
  // with the missing bytes as zeros.
  if (offset >= 0 && offset + static_cast<int64_t>(total) > rd.file_bytes) {
    fail(" Error reading in file: ");
    return;
  }

  // Turns a start and a length into the inclusive range read_bin_file expects: 20 bytes from 8
  // become 8..27. All pieces of one call share rd, so a record that two neighbouring pieces have
  // in common can come from the cache.
  auto fetch = [&rd](unsigned char* to, int64_t start, std::size_t bytes) {
    return read_bin_file(rd, std::span<unsigned char>(to, bytes), start, start + static_cast<int64_t>(bytes) - 1) == 0;
  };
  bool read = false;
  // With a single column, row order and column order are the same sequence, so the one-dimensional
  // readers and n x 1 images need no transposing.
  if (opt.column_order || ncol == 1) {
    // File order is storage order: 4-byte values are read into the array's
    // own bytes and put in host order there, 16-bit ones widened into it.
    if (size == 2) {
      // 16-bit values exist only for integer destinations. For float this branch compiles to
      // nothing and read stays false, which ends in the error message; the public float readers
      // pass size 4.
      if constexpr (std::is_same_v<T, int32_t>) read = pixel_blocks::read_u16_widened(fetch, offset, n, dst.data(), big);
    } else {
      // The bytes land directly in the array, which is right only because T is as wide as the
      // 4-byte file value. Any new T or size must keep that match.
      read = fetch(reinterpret_cast<unsigned char*>(dst.data()), offset, total);
      if (read) pixel_blocks::order_32_in_place(dst.data(), n, big);
    }
  } else if constexpr (std::is_same_v<T, int32_t>) {
    if (size == 2)
      read = pixel_blocks::read_u16_rows_transposed(fetch, offset, nrow, ncol, dst.data(), big);
    else
      read = pixel_blocks::read_rows_transposed(fetch, offset, nrow, ncol, size, dst.data(),
                                                [big](const unsigned char* p) {
                                                  // The 32 bits are kept and taken as signed, so FF FF
                                                  // FF FF in the file becomes -1.
                                                  return static_cast<int32_t>(pixel_blocks::load_u32(p, big));
                                                });
  } else {
    // Reached for float in row order. The conversion works on the value's 4 bytes, so the byte
    // order is settled before they are taken as a real.
    read = pixel_blocks::read_rows_transposed(fetch, offset, nrow, ncol, size, dst.data(),
                                              [big](const unsigned char* p) { return pixel_blocks::load_f32(p, big); });
  }
  if (!read) fail(" Error reading in file: ");
}

// The raw 16-bit layout shared by the writers: the values clamped and laid
// out from byte `at` on, in the walk order asked for.
void store_u16_image(std::span<unsigned char> bytes, std::size_t at, int32_t nrow, int32_t ncol,
                     std::span<const int32_t> image, const bin_write_options& opt) {
  const std::size_t n = count_of(nrow, ncol);
  const bool big = opt.big_endian;
  // Values outside the 16-bit range saturate instead of wrapping: -5 is stored as 0 and 70000 as
  // 65535.
  auto u16 = [](int32_t v) { return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 65535)); };
  unsigned char* out = bytes.data() + at;
  if (opt.column_order) {
    // Memory is already column-major, so element k simply goes to byte 2k of the pixel area.
    for (std::size_t k = 0; k < n; ++k) pixel_blocks::store_u16(out + 2 * k, u16(image[k]), big);
    return;
  }
  const std::size_t nr = static_cast<std::size_t>(nrow), nc = static_cast<std::size_t>(ncol);
  for (std::size_t j = 0; j < nc; ++j) {
    const int32_t* col = image.data() + j * nr;
    // Memory is walked in order while the output place jumps by a whole row. For 2 rows and 3
    // columns, the second value in memory (i = 1, j = 0) goes to pixel 1 * 3 + 0 = 3, byte 6 of
    // the pixel area.
    for (std::size_t i = 0; i < nr; ++i) pixel_blocks::store_u16(out + 2 * (i * nc + j), u16(col[i]), big);
  }
}

// The writers' common ending: the bytes to the file and the message.
void finish_write(std::string_view filename, std::span<const unsigned char> bytes, bool& ok, std::string& message) {
  const std::string name(vorx::trim_right(filename));
  // A result of 0 leaves ok and message as they are, so callers must have set them to success
  // beforehand.
  const int32_t st = write_bin_file(name, bytes, static_cast<int64_t>(bytes.size()));
  if (st == 1) {
    ok = false;
    message = "** Error opening file for output: " + name;
  } else if (st == 2) {
    ok = false;
    message = "** Error while writing file: " + name;
  }
}

// An image the writers cannot lay out (negative extents, more than 2 GB).
bool image_fits(int32_t nrow, int32_t ncol, std::span<const int32_t> image, int64_t extra, std::string_view filename,
                bool& ok, std::string& message) {
  const std::size_t n = count_of(nrow, ncol);
  // Negative extents need their own test because count_of turns them into 0, which would pass the
  // others; zero extents are accepted. The INT32_MAX limit covers the pixels plus the caller's
  // extra bytes, which keeps the later casts of 2n + 8 to int32_t in range.
  if (nrow < 0 || ncol < 0 || image.size() < n || 2 * static_cast<int64_t>(n) + extra > INT32_MAX) {
    ok = false;
    message = "** Error: image size not suited to the output file: " + std::string(vorx::trim_right(filename));
    return false;
  }
  return true;
}

}  // namespace

// ---- readers ----------------------------------------------------------------

void read_binary_file_1d_16bits(std::string_view filename, int64_t offset, int32_t n, std::span<int32_t> array,
                                bool& ok, std::string& message, bool swap) {
  // A vector is read as one column of n rows. The braces fill column_order first and swap second,
  // so the order of the fields in bin_read_options matters here.
  read_binary_array<int32_t>(filename, offset, n, 1, array, ok, message, {true, swap}, 2);
}

void read_binary_file_2d_16bits(std::string_view filename, int64_t offset, int32_t nrow, int32_t ncol,
                                std::span<int32_t> image, bool& ok, std::string& message,
                                const bin_read_options& options) {
  read_binary_array<int32_t>(filename, offset, nrow, ncol, image, ok, message, options, 2);
}

void read_binary_file_1d_32bits(std::string_view filename, int64_t offset, int32_t n, std::span<int32_t> array,
                                bool& ok, std::string& message, bool swap) {
  read_binary_array<int32_t>(filename, offset, n, 1, array, ok, message, {true, swap}, 4);
}

void read_binary_file_2d_32bits(std::string_view filename, int64_t offset, int32_t nrow, int32_t ncol,
                                std::span<int32_t> image, bool& ok, std::string& message,
                                const bin_read_options& options) {
  read_binary_array<int32_t>(filename, offset, nrow, ncol, image, ok, message, options, 4);
}

void read_binary_file_1d_32bitsr(std::string_view filename, int64_t offset, int32_t n, std::span<float> array,
                                 bool& ok, std::string& message, bool swap) {
  read_binary_array<float>(filename, offset, n, 1, array, ok, message, {true, swap}, 4);
}

void read_binary_file_2d_32bitsr(std::string_view filename, int64_t offset, int32_t nrow, int32_t ncol,
                                 std::span<float> image, bool& ok, std::string& message,
                                 const bin_read_options& options) {
  read_binary_array<float>(filename, offset, nrow, ncol, image, ok, message, options, 4);
}

// ---- low level --------------------------------------------------------------

int32_t open_bin_file(bin_reader& rd, std::string_view filename) {
  // Cleared before anything can fail, so a record cached from an earlier file is not taken for one
  // of this file.
  rd.last_rec = 0;
  if (vorx::unit_is_open(rbf::bin_unit)) {
    console_line("** OPEN_BIN_FILE error: File already opened.");
    console_line("** Only one file can be opened at a time.");
    return 1;
  }
  const std::string name(vorx::trim_right(filename));
  vorx::unit_options o;
  o.form = vorx::unit_form::stream;
  if (vorx::open_unit(rbf::bin_unit, name, o) != 0) return 1;
  struct stat st {};
  // If the length cannot be found it counts as 0, and read_binary_array then refuses any non-empty
  // range as too long for the file.
  rd.file_bytes = ::stat(name.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  return 0;
}

void close_bin_file() { vorx::close_unit(rbf::bin_unit); }

int32_t read_bin_record(const bin_reader& rd, std::span<unsigned char> destination, int32_t rec) {
  const std::size_t len = std::min<std::size_t>(destination.size(), rec_len);
  // Zeroed before any check or read, so whatever the file does not supply is 0, even when the
  // record number is refused.
  std::fill_n(destination.data(), len, 0);
  if (rec < 1) return 1;
  const int64_t first = static_cast<int64_t>(rec - 1) * rec_len;
  // Bytes of this record that the file really holds. In a file of 5000 bytes record 3 starts at
  // 4096, so 904 are read, 1144 stay 0 and the result is -1. A record wholly past the end gives a
  // negative difference, clamped to 0, and no read is tried.
  const int64_t have = std::clamp<int64_t>(rd.file_bytes - first, 0, static_cast<int64_t>(len));
  if (have > 0) {
    if (vorx::set_byte_position(rbf::bin_unit, first) != 0) return 1;
    if (int st = vorx::read_bytes(rbf::bin_unit, destination.data(), static_cast<std::size_t>(have))) return st;
  }
  return have == static_cast<int64_t>(len) ? 0 : -1;
}

// Reads in up to three parts: the rest of the first record through the cache, the whole records
// between directly, and the beginning of the last record through the cache again. For bytes
// 2000..5000 these are 48 bytes of record 1, the 2048 of record 2 and 905 of record 3, together
// 3001.
int32_t read_bin_file(bin_reader& rd, std::span<unsigned char> destination, int64_t start, int64_t end) {
  if (end < start || start < 0) {
    console_line("** READ_BIN_FILE Error: Bad START_BYTE or END_BYTE");
    console_line("** START = " + std::to_string(start) + ", END = " + std::to_string(end));
    rd.last_rec = 0;
    return 1;
  }
  const int64_t want = end - start + 1;
  if (static_cast<int64_t>(destination.size()) < want) return 1;
  const int32_t first = static_cast<int32_t>(start / rec_len) + 1;
  const int32_t final_rec = static_cast<int32_t>(end / rec_len) + 1;

  int32_t st = 0;
  // The cache is consulted for the first record only. That suits consecutive ranges, where the
  // next one often starts in the record the previous one ended in.
  if (first != rd.last_rec) st = read_bin_record(rd, rd.buffer, first);
  const int64_t at = start % rec_len;
  const int64_t head = std::min(rec_len - at, want);
  // Copied before st is examined, because a short record is still wanted when it is the only one:
  // its missing bytes are already 0 in the buffer.
  std::memcpy(destination.data(), rd.buffer.data() + at, static_cast<std::size_t>(head));
  // A failed record is tolerated only if the range also ends in it. If more records should follow,
  // the first must be whole, so the call fails and the cache is dropped.
  if (st != 0) {
    if (first == final_rec) {
      rd.last_rec = first;
      return 0;
    }
    rd.last_rec = 0;
    return 1;
  }
  int64_t done = head;
  // The records wholly inside the range go straight into the destination,
  // in one read.
  if (final_rec - first > 1) {
    const int64_t middle = static_cast<int64_t>(final_rec - first - 1) * rec_len;
    // Record numbers start at 1, so first * rec_len is the byte just after the first record.
    const int64_t from = static_cast<int64_t>(first) * rec_len;
    // The length is compared first, so a range whose middle runs past the end is refused before
    // the unit is positioned or read.
    if (from + middle > rd.file_bytes || vorx::set_byte_position(rbf::bin_unit, from) != 0 ||
        vorx::read_bytes(rbf::bin_unit, destination.data() + done, static_cast<std::size_t>(middle)) != 0) {
      rd.last_rec = 0;
      return 1;
    }
    done += middle;
  }
  if (final_rec != first) {
    read_bin_record(rd, rd.buffer, final_rec);  // the file may end inside it
    // What is left after the head and middle always fits in one record, since final_rec is the
    // record that holds the byte at end.
    std::memcpy(destination.data() + done, rd.buffer.data(), static_cast<std::size_t>(want - done));
  }
  // The buffer now holds this record, whether it was just read or was the first one, ready for a
  // following range.
  rd.last_rec = final_rec;
  return 0;
}

// The 16 bits are taken as signed, so FF FF gives -1, whereas the 16-bit array readers deliver
// 65535 for it.
int16_t read_bin_short(const unsigned char* bytes, bool swap) {
  return static_cast<int16_t>(pixel_blocks::load_u16(bytes, swap));
}

int32_t read_bin_long(const unsigned char* bytes, bool swap) {
  return static_cast<int32_t>(pixel_blocks::load_u32(bytes, swap));
}

float read_bin_real(const unsigned char* bytes, bool swap) { return pixel_blocks::load_f32(bytes, swap); }

bool bigend_cpu() {
  const uint16_t one = 1;
  unsigned char b[2];
  // The value 1 has its set bit in the least significant byte; a host that stores this byte last
  // has 0 in b[0].
  std::memcpy(b, &one, 2);
  return b[0] == 0;
}

// ---- writers ----------------------------------------------------------------

int32_t write_bin_file(std::string_view filename, std::span<const unsigned char> bytes, int64_t byte_count,
                       vorx::file_write_status* status) {
  // Unit 111 belongs to one call at a time: while another call holds a file
  // there the module takes no other, for writing neither.
  if (vorx::unit_is_open(rbf::bin_unit)) {
    // Reported as a failure of the create step, in line with the result 1 that callers treat as a
    // file that could not be opened.
    if (status) *status = {std::string(vorx::trim_right(filename)), EBUSY, vorx::write_step::create, false};
    return 1;
  }
  // The file is replaced only by a whole one, so the bytes go to a
  // temporary file beside it on a unit of its own.
  const std::size_t n = byte_count > 0 ? std::min(static_cast<std::size_t>(byte_count), bytes.size()) : 0;
  vorx::file_write_status st = vorx::write_whole_file(filename, bytes.first(n));
  // Only a failure in the create step gives 1; a failure in any later step gives 2. This must be
  // worked out before st is moved into the caller's status.
  const int32_t result = st.ok() ? 0 : st.step == vorx::write_step::create ? 1 : 2;
  if (status) *status = std::move(st);
  return result;
}

void write_binary_file_2d_16bits(std::string_view filename, int32_t nrow, int32_t ncol, std::span<const int32_t> image,
                                 bool& ok, std::string& message, const bin_write_options& options) {
  ok = true;
  message = everything_ok;
  const bool swap = options.big_endian;
  // The 8 is the header length, so the size limit covers the whole file and the cast of 2n + 8
  // below cannot overflow.
  if (!image_fits(nrow, ncol, image, 8, filename, ok, message)) return;
  const std::size_t n = count_of(nrow, ncol);
  std::vector<unsigned char> bytes(2 * n + 8);
  write_bin_string(bytes, 0, options.big_endian ? "MM" : "II");
  write_bin_uint16(bytes, 2, 42, swap);
  // Points just past the pixels: for 100 x 50 values it is 2 * 5000 + 8 = 10008, the length of the
  // file.
  write_bin_uint32(bytes, 4, static_cast<int32_t>(2 * n + 8), swap);
  store_u16_image(bytes, 8, nrow, ncol, image, options);
  finish_write(filename, bytes, ok, message);
}

void write_binary_file_2d_16bits_noheader(std::string_view filename, int32_t nrow, int32_t ncol,
                                          std::span<const int32_t> image, bool& ok, std::string& message,
                                          const bin_write_options& options) {
  ok = true;
  message = everything_ok;
  if (!image_fits(nrow, ncol, image, 0, filename, ok, message)) return;
  std::vector<unsigned char> bytes(2 * count_of(nrow, ncol));
  store_u16_image(bytes, 0, nrow, ncol, image, options);
  finish_write(filename, bytes, ok, message);
}

void write_tiff_file_2d_16bits(std::string_view filename, int32_t x_resolution, int32_t y_resolution, int32_t nrow,
                               int32_t ncol, std::span<const int32_t> image, bool& ok, std::string& message,
                               const bin_write_options& options) {
  ok = true;
  message = everything_ok;
  // The width and length entries are 16-bit values.
  if (nrow > 65535 || ncol > 65535 || !image_fits(nrow, ncol, image, 174, filename, ok, message)) {
    ok = false;
    message = "** Error: image size not suited to the output file: " + std::string(vorx::trim_right(filename));
    return;
  }
  const std::size_t n = count_of(nrow, ncol);
  // The directory follows the pixels. A 2 x 3 image has 12 pixel bytes after the 8-byte header, so
  // it starts at byte 20 and the file has 186 bytes.
  const int32_t ifd = static_cast<int32_t>(2 * n + 8);
  // The 174 bytes are the header (8), the entry count (2), twelve entries of 12 bytes (144), the
  // link to a next directory (4) and two resolutions of 8 bytes (16). Adding an entry changes this
  // sum, the limit passed to image_fits, the count written below and the two resolution offsets.
  std::vector<unsigned char> bytes(2 * n + 174);
  const bool big = options.big_endian;
  std::size_t p = 0;
  p += write_bin_string(bytes, p, big ? "MM" : "II");
  p += write_bin_uint16(bytes, p, 42, big);
  p += write_bin_uint32(bytes, p, ifd, big);
  store_u16_image(bytes, 8, nrow, ncol, image, options);
  // The pixels were stored without moving p, so it is set to the directory explicitly; from here
  // every write advances it.
  p = static_cast<std::size_t>(ifd);
  p += write_bin_uint16(bytes, p, 12, big);
  // Writes one 12-byte entry: tag, type, a count of 1 and a 4-byte value field. It relies on p and
  // must be called in file order.
  auto entry = [&](int32_t tag, int32_t type, int32_t value) {
    p += write_bin_uint16(bytes, p, tag, big);
    p += write_bin_uint16(bytes, p, type, big);
    p += write_bin_uint32(bytes, p, 1, big);
    if (type == 3) {
      // A 16-bit value fills the first two bytes of the field, in either order.
      p += write_bin_uint16(bytes, p, value, big);
      p += write_bin_uint16(bytes, p, 0, big);
    } else {
      p += write_bin_uint32(bytes, p, value, big);
    }
  };
  // TIFF wants the entries in ascending tag order, so a new one has to be inserted at its place,
  // not appended. Width is the number of columns and length the number of rows.
  entry(256, 3, ncol);
  entry(257, 3, nrow);
  entry(258, 3, 16);
  entry(259, 3, 1);
  // Photometric interpretation 0 means that zero is shown as white, so higher counts appear
  // darker.
  entry(262, 3, 0);
  entry(273, 3, 8);
  // One sample per pixel and all rows in one strip, which is why a single offset (8) and a single
  // byte count (2n) describe the data.
  entry(277, 3, 1);
  entry(278, 3, nrow);
  entry(279, 4, static_cast<int32_t>(2 * n));
  // A rational takes 8 bytes and does not fit the value field, so the entry holds its file offset.
  // The directory is 2 + 144 + 4 = 150 bytes long, which puts the x resolution at ifd + 150 and
  // the y resolution 8 bytes later.
  entry(282, 5, ifd + 150);
  entry(283, 5, ifd + 158);
  entry(296, 3, 3);
  // A next-directory offset of 0 ends the chain: the file holds one image.
  p += write_bin_uint32(bytes, p, 0, big);
  // Each resolution is a numerator over a denominator of 1; a negative one would be stored as 0 by
  // write_bin_uint32.
  p += write_bin_uint32(bytes, p, x_resolution, big);
  p += write_bin_uint32(bytes, p, 1, big);
  p += write_bin_uint32(bytes, p, y_resolution, big);
  p += write_bin_uint32(bytes, p, 1, big);
  finish_write(filename, bytes, ok, message);
}

// ---- byte writers -----------------------------------------------------------

int32_t write_bin_int16(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian) {
  // Saturates before narrowing: 40000 is stored as 32767. Like the other byte writers, this one
  // does not check that the span has room at place; the caller must size it.
  const auto v = static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
  pixel_blocks::store_u16(bytes.data() + place, static_cast<uint16_t>(v), big_endian);
  return 2;
}

int32_t write_bin_uint16(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian) {
  pixel_blocks::store_u16(bytes.data() + place, static_cast<uint16_t>(std::clamp<int32_t>(value, 0, 65535)),
                          big_endian);
  return 2;
}

int32_t write_bin_int32(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian) {
  // The bit pattern is kept, so -1 is stored as four FF bytes.
  pixel_blocks::store_u32(bytes.data() + place, static_cast<uint32_t>(value), big_endian);
  return 4;
}

int32_t write_bin_uint32(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian) {
  // A negative value becomes 0 instead of a huge unsigned number. The parameter is signed, so
  // 2147483647 is the largest value that can be written.
  pixel_blocks::store_u32(bytes.data() + place, static_cast<uint32_t>(std::max(value, 0)), big_endian);
  return 4;
}

int32_t write_bin_real(std::span<unsigned char> bytes, std::size_t place, float value, bool big_endian) {
  // The float's bits are stored unchanged through the integer path, so the same byte ordering
  // applies to them.
  pixel_blocks::store_u32(bytes.data() + place, std::bit_cast<uint32_t>(value), big_endian);
  return 4;
}

int32_t write_bin_string(std::span<unsigned char> bytes, std::size_t place, std::string_view text) {
  // Only the characters are stored, with no terminator or length, and the returned count lets the
  // caller advance its place.
  std::memcpy(bytes.data() + place, text.data(), text.size());
  return static_cast<int32_t>(text.size());
}

}  // namespace tessaryne

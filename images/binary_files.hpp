// images/binary_files.hpp: headerless binary data (16-bit, 32-bit integer or
// 32-bit real arrays starting at a byte offset of a file) read into one- or
// two-dimensional arrays, and 16-bit images written as raw files with or
// without an 8-byte header, or as baseline TIFF files.
//
// One file at a time, always on unit 111 of the library's shared table; a
// file is open only during one call and is closed before every return. A
// file is seen as 2048-byte records read through a one-record cache
// (`buffer`, `last_rec` of the call's bin_reader); ranges are read in large
// blocks, 4-byte values straight into the destination, 16-bit ones through
// a small buffer. Failures come back as ok = false and a message, never by
// stopping; " Everything is OK" when nothing failed.
//
// Two-dimensional arrays are contiguous nrow x ncol planes, column-major
// (row index fastest), the layout of the image stack. Byte places in the
// byte writers are offsets from 0.
#ifndef TESSARYNE_IMAGES_BINARY_FILES_HPP
#define TESSARYNE_IMAGES_BINARY_FILES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace binary_files {
inline constexpr int32_t bin_unit = 111;
inline constexpr int32_t bin_record_length = 2048;
}  // namespace binary_files

// The state of one call on unit 111: the record cache, the byte order and
// the length of the open file. Each reader and writer keeps its own for the
// length of the call; the low-level readers work on the one they are given.
struct bin_reader {
  std::array<unsigned char, binary_files::bin_record_length> buffer{};  // the record last read
  int32_t last_rec = 0;    // its number (from 1); 0: nothing valid
  bool swap = false;       // multi-byte values most significant byte first
  bool big_end = false;    // readers: the host's order; writers: the file's
  int64_t file_bytes = 0;  // length of the file open on unit 111
};

// Optional modes of the readers, by presence in the original calling form:
// column_order fills a two-dimensional array column by column (row index
// fastest), else row by row; swap takes values most significant byte first.
struct bin_read_options {
  bool column_order = false;
  bool swap = false;
};

// Values are read from byte `offset` on; the file must hold them all, else
// the call fails (" Error reading in file: " and the name) without storing
// anything. 16-bit values are unsigned (0..65535), 32-bit ones signed.
void read_binary_file_1d_16bits(std::string_view filename, int64_t offset, int32_t n, std::span<int32_t> array,
                                bool& ok, std::string& message, bool swap = false);
void read_binary_file_2d_16bits(std::string_view filename, int64_t offset, int32_t nrow, int32_t ncol,
                                std::span<int32_t> image, bool& ok, std::string& message,
                                const bin_read_options& options = {});
void read_binary_file_1d_32bits(std::string_view filename, int64_t offset, int32_t n, std::span<int32_t> array,
                                bool& ok, std::string& message, bool swap = false);
void read_binary_file_2d_32bits(std::string_view filename, int64_t offset, int32_t nrow, int32_t ncol,
                                std::span<int32_t> image, bool& ok, std::string& message,
                                const bin_read_options& options = {});
void read_binary_file_1d_32bitsr(std::string_view filename, int64_t offset, int32_t n, std::span<float> array,
                                 bool& ok, std::string& message, bool swap = false);
void read_binary_file_2d_32bitsr(std::string_view filename, int64_t offset, int32_t nrow, int32_t ncol,
                                 std::span<float> image, bool& ok, std::string& message,
                                 const bin_read_options& options = {});

// ---- low level, on unit 111 ---------------------------------------------

// Bytes start..end (offsets from 0, both included) of the open file into
// destination[0 .. end - start]: 0, or 1 on failure. A failure to read the
// record that holds the last byte is not reported (the file may end inside
// it); bytes past the end of the file then read as 0.
int32_t read_bin_file(bin_reader& reader, std::span<unsigned char> destination, int64_t start, int64_t end);
// 0 when the file is open on unit 111; 1 when it cannot be opened or the
// unit is taken (two console lines). The reader's cache starts empty.
int32_t open_bin_file(bin_reader& reader, std::string_view filename);
// One record (from 1) into destination (2048 bytes): 0 when it was whole;
// non-zero for a short or missing record, whose missing bytes are 0.
int32_t read_bin_record(const bin_reader& reader, std::span<unsigned char> destination, int32_t rec);
void close_bin_file();
// The value of 2 or 4 bytes, most significant first when `swap` is set.
int16_t read_bin_short(const unsigned char* bytes, bool swap);
int32_t read_bin_long(const unsigned char* bytes, bool swap);
float read_bin_real(const unsigned char* bytes, bool swap);
bool bigend_cpu();

// ---- writers ---------------------------------------------------------------

// column_order: the image is walked column by column, else row by row;
// big_endian: the file is written most significant byte first ("MM").
struct bin_write_options {
  bool column_order = false;
  bool big_endian = false;
};

// The image as 16-bit values (clamped to 0..65535) behind an 8-byte header
// "II"/"MM", 42, 2n + 8: the form of a TIFF header with no directory.
void write_binary_file_2d_16bits(std::string_view filename, int32_t nrow, int32_t ncol, std::span<const int32_t> image,
                                 bool& ok, std::string& message, const bin_write_options& options = {});
// The same without the header.
void write_binary_file_2d_16bits_noheader(std::string_view filename, int32_t nrow, int32_t ncol,
                                          std::span<const int32_t> image, bool& ok, std::string& message,
                                          const bin_write_options& options = {});
// The image as a baseline TIFF: one uncompressed strip of 16-bit pixels at
// byte 8, then a directory of twelve entries and the two resolutions
// (pixels per centimetre); 2n + 174 bytes.
void write_tiff_file_2d_16bits(std::string_view filename, int32_t x_resolution, int32_t y_resolution, int32_t nrow,
                               int32_t ncol, std::span<const int32_t> image, bool& ok, std::string& message,
                               const bin_write_options& options = {});

// Creates or replaces the file with the first byte_count bytes (none when
// negative): 0, 1 when it cannot be opened, 2 when it cannot be written;
// status, when given, names the file and the reason. The file is written
// whole or not at all: an older file of the name stays as it was.
int32_t write_bin_file(std::string_view filename, std::span<const unsigned char> bytes, int64_t byte_count,
                       vorx::file_write_status* status = nullptr);

// Byte writers: one value at bytes[place...], most significant byte first
// when big_endian; they return the number of bytes stored.
int32_t write_bin_int16(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian);
int32_t write_bin_uint16(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian);
int32_t write_bin_int32(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian);
int32_t write_bin_uint32(std::span<unsigned char> bytes, std::size_t place, int32_t value, bool big_endian);
int32_t write_bin_real(std::span<unsigned char> bytes, std::size_t place, float value, bool big_endian);
int32_t write_bin_string(std::span<unsigned char> bytes, std::size_t place, std::string_view text);

}  // namespace tessaryne

#endif

// images/tiff_image.hpp: the detector TIFF files of the Laue instruments
// (little-endian, one uncompressed 16-bit sample per pixel, the acquisition
// conditions in standard and private tags) and a reader of headerless
// big-endian 16-bit images.
//
// Images are contiguous nrow x ncol planes of int32, column-major (row index
// fastest), the layout of the image stack. A TIFF file holds its rows one
// after the other, so the ordinary ("row order") read transposes while it
// converts; the column-order read widens the pixels in file order.
//
// The TIFF reader keeps its own error pair (tiff_read_error and its message)
// and prints one line per image read; the files are units of the library's
// shared table (string_utilities.hpp), the TIFF file unit 77 (a free one
// while another file holds 77), closed before every return.
#ifndef TESSARYNE_IMAGES_TIFF_IMAGE_HPP
#define TESSARYNE_IMAGES_TIFF_IMAGE_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryne {

// Declared lengths of the record's texts; texts are held cut to their
// length and without trailing blanks.
inline constexpr std::size_t icd_file_name_length = 80;
inline constexpr std::size_t icd_text_length = 50;  // host, date, user, sample
inline constexpr std::size_t icd_comment_length = 1400;

// The acquisition record of one detector TIFF image; the member initialisers
// are the defaults (init_icd).
struct image_conditions_type {
  std::string file_name = "No Name";
  std::string host_name = "No Host";      // tag 316
  std::string date_time = " 0-0-2010";    // tag 306, as "time DD/MM/YYYY"
  std::string user_name = "No user";      // tag 315
  std::string sample_name = "Unknown";    // tag 1002
  std::string comment;                    // tag 270
  float temp_initial = 293.0f;            // K, tag 1000
  float temp_final = 293.0f;              // K, tag 1001
  float exposition_time = 1.0f;           // tag 1003
  float spindle_angle = 0.0f;             // degrees, tag 1004
  float temp_min = 293.0f;                // K, tag 1008
  float temp_max = 293.0f;                // K, tag 1009
  int32_t x_resolution = 1;               // nint(10000 x tag 282)
  int32_t npix_h = 4000;                  // tag 256
  int32_t npix_v = 2000;                  // tag 257
  int32_t tag_1005 = 1;
  int32_t tag_1006 = 1;
  int32_t tag_1007 = 1;
};

// The image list of a job, filled by the job-file reader; nothing here
// uses it.
struct image_file_names {
  int32_t n = 0;                   // number of images
  std::string directory;           // 512 characters
  std::vector<std::string> names;  // n names of 132 characters
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

inline constexpr int32_t tiff_record_length = 4000;
inline constexpr int32_t tiff_unit = 77;  // the unit read_tiff_image reads on
inline constexpr std::size_t tiff_read_error_message_length = 132;

// One entry of an image file directory; `field` is the file offset of its
// four-byte value field.
struct tiff_entry {
  int32_t tag = 0;
  int32_t type = 0;
  int32_t count = 0;
  int64_t field = 0;
};

// The file state of one TIFF read: the record last read, its number and
// the unit of the open file. read_tiff_image keeps one for the length of a
// call; the header walk and the byte readers work on the one they are given.
// The unit, once opened, is closed when the record goes.
struct tiff_reader {
  std::array<unsigned char, tiff_record_length> buffer1{};  // the record last read
  int32_t irec = -1;        // its number (from 1); -1 when none
  int32_t iunit = -1;       // unit of the open TIFF file; -1 when none
  int64_t file_bytes = 0;   // length of the open file: records past it read as zeros
  // Where the walk found the strips: the entries of the strip offsets (273),
  // rows per strip (278) and strip byte counts (279), read by the pixel step
  // once the image's size is known.
  std::optional<tiff_entry> strip_offsets, rows_per_strip, strip_byte_counts;

  tiff_reader() = default;
  tiff_reader(const tiff_reader&) = delete;
  tiff_reader& operator=(const tiff_reader&) = delete;
  ~tiff_reader();
};

inline bool tiff_read_error = false;
inline std::string tiff_read_error_message;

void init_tiff_read();
void init_icd(image_conditions_type& conditions);

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// Reads one TIFF image into `image` (at least nrow x ncol). nrow and ncol go
// in as the size expected (the instrument's) and come back as the file's
// (tags 257, 256), also when they differ, which is an error. Pixels fill the
// image so that image(i, j) is file row i, column j; with column_order the
// file's pixels fill the plane in storage order instead. ok is true when
// pixels were read; the reason of a failure is in tiff_read_error_message.
// Only 16-bit, unsigned, uncompressed, one-sample images stored in strips
// are accepted. Each strip is read at its own offset (they may stand in any
// order, with other data between them); strips that do not hold the rows
// the directory gives them, or lie past the end of the file, are refused.
void read_tiff_image(std::string_view filename, std::span<int32_t> image, int32_t& nrow, int32_t& ncol, bool& ok,
                     image_conditions_type& conditions, bool column_order = false);

// The header step of read_tiff_image: opens the file under `unit` (a free
// one when absent, or when another file holds it) and walks the first
// directory into width, height, data offset and the record. On an error
// tiff_read_error is set; once opened, the file stays open under
// reader.iunit for the pixels until the reader goes (iunit is -1 when it was
// not opened).
void open_tif_data(tiff_reader& reader, int32_t& width, int32_t& height, image_conditions_type& conditions, int64_t& data_offset,
                   std::string_view filename, std::optional<int32_t> unit = std::nullopt);

// Byte readers at an offset (from 0) of the reader's open TIFF file,
// through its buffer1. Bytes beyond the end of the file read as 0.
int32_t tiff_read_int4(tiff_reader& reader, int64_t offset);
int32_t tiff_read_int2(tiff_reader& reader, int64_t offset);  // unsigned 16 bits
int32_t tiff_read_int1(tiff_reader& reader, int64_t offset);  // unsigned byte
// Rational at an offset: the second integer over the first, 0 when the first is 0.
float tiff_get_rational(tiff_reader& reader, int64_t offset);
// The 8-byte double at an offset, in single precision.
float tiff_get_double(tiff_reader& reader, int64_t offset);
// The text of a type-2 entry whose value field is at entry_offset: inside
// the field when count <= 4, else at the offset it holds; a count above 1400
// is cut to 1400 with a warning line. The terminating zero is dropped.
std::string tiff_get_string(tiff_reader& reader, int64_t entry_offset, int32_t count);

// Prints the record, on the unit when given, else on standard output.
void write_icd(const image_conditions_type& conditions, std::optional<int32_t> unit = std::nullopt);

// Reads a headerless file of nrow x ncol big-endian 16-bit values, column by
// column, into `image`. False, with a console line, when the file cannot be
// opened or holds fewer values.
bool read_raw_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image);

}  // namespace tessaryne

#endif

// images/read_laue_image.hpp: one detector image read by the extension of its
// file name: TIFF and .mccd through the TIFF reader, .hbin through the .hbin
// header and frame readers, .reo/.img, .raw, .kcd and .bn through the
// direct-access reader, and the .bin layout; with the small readers and
// writers of the .bin and .raw layouts.
//
// Layouts (16-bit values unsigned, little-endian unless said):
//   tif TIF tiff TIFF    TIFF detector image, rows as in the file
//   mccd MCCD mCCD       TIFF detector image, then the row order reversed
//   reo REO img IMG      headerless 16-bit, column by column
//   raw RAW              headerless 16-bit big-endian, column by column
//   kcd KCD Kcd          4100 header bytes (not used), 16-bit, row by row
//   bn BN                headerless 32-bit reals, row by row, each to its
//                        nearest integer (halves away from zero)
//   bin BIN              int32 rows, int32 columns, 16-bit column by column
//   hbin HBIN            the .hbin format, frame 1
// Extensions are matched exactly, letter case included, and come from the
// base name only. Sizes are checked against the file up front: a file that
// holds fewer values than the image needs is refused with a message and
// the image is left as it was.
//
// Images are contiguous nrow x ncol planes, column-major (row index fastest).
#ifndef TESSARYNE_IMAGES_READ_LAUE_IMAGE_HPP
#define TESSARYNE_IMAGES_READ_LAUE_IMAGE_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "images/header_type.hpp"
#include "images/tiff_image.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// The optional arguments of read_laue_image.
struct read_laue_image_options {
  image_conditions_type* conditions = nullptr;  // TIFF, .mccd: the acquisition record
  header_type* header = nullptr;                // .hbin: the header read (emptied first in every case)
  std::string* extension = nullptr;             // the extension found, at most 5 characters
  // TIFF: the record's comment; .hbin: the header text. Cut or filled with
  // blanks to comment_length characters (0: as it is).
  std::string* comment_text = nullptr;
  std::size_t comment_length = 0;
  std::optional<std::string_view> directory;  // the file is directory + "/" + filename
};

// Reads the image file into `image` (at least nrow x ncol). For TIFF and
// .mccd files nrow and ncol come back as the file's size. ok is true when
// the image was read; every failure prints its reason on the console.
void read_laue_image(std::string_view filename, int32_t& nrow, int32_t& ncol, std::span<int32_t> image, bool& ok,
                     const read_laue_image_options& options = {});

// What reading a .bin file (two 4-byte sizes, rows then columns, then the
// pixels as 16-bit words column after column, little-endian) came to, for
// callers that report it in their own words.
enum class bin_image_status { missing, not_opened, no_sizes, other_sizes, array_too_small, too_short, not_read, read };
struct bin_image_result {
  bin_image_status status = bin_image_status::missing;
  int32_t rows = 0, cols = 0;  // the sizes of the file's header; 0 when it has none
};
// Reads the .bin layout without a word on the console. A file another part
// of the program holds open is read from its start on that unit and stays
// open; one opened here is closed on every path. Sizes other than nrow and
// ncol, or negative ones, are refused, and so is a file too short for its
// pixels; words above 32767 are the counts 32768..65535.
bin_image_result read_bin_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image);
// The .bin layout. A missing file, or one of other sizes, gives ok false
// silently (the image untouched); one too short for its pixels prints why.
void read_simple_binary_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image,
                              bool& ok);
// A headerless 16-bit little-endian file, column by column; prints the
// reader's message on failure.
void read_reo_image(std::string_view filename, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok);

// The .bin layout: each value as its low 16 bits, so that 0..65535 read
// back unchanged. Written whole or not at all; the status says why not.
vorx::file_write_status write_simple_binary_image(std::string_view filename, int32_t nrow, int32_t ncol,
                                                  std::span<const int32_t> image);
// The .raw layout: values above 65535 as 65535, others as their low 16 bits,
// big-endian, column by column.
vorx::file_write_status write_raw_binary_image(std::string_view filename, int32_t nrow, int32_t ncol,
                                               std::span<const int32_t> image);

}  // namespace tessaryne

#endif

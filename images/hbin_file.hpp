// images/hbin_file.hpp: the .hbin image file, the
// family's own detector format: a text header of "Key: value" lines, exactly
// Header_Length bytes long, then one data block per frame (the frame's time,
// monitor and counts when the header has those lines, its environment and
// motor values, then the pixels: unsigned 16-bit or signed 32-bit,
// little-endian, column by column under "Column_Order", else row by row).
//
// Files are units of the library's shared table (string_utilities.hpp): the
// header reader and writer open one and hand it back, positioned for the
// frames; the caller closes it with vorx::close_unit. Nothing here prints;
// callers print the messages.
//
// Images are contiguous nrow x ncol planes of int32, column-major (row index
// fastest), the layout of the image stack: frames are read in large blocks
// into the caller's plane, converted on the way or in place.
#ifndef TESSARYNE_IMAGES_HBIN_FILE_HPP
#define TESSARYNE_IMAGES_HBIN_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "images/header_type.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// The file a .hbin name stands for, the same rule for reading and writing so
// that whatever is written can be read back under the name it was written
// with: a base name without a dot gets ".hbin" appended; one whose extension
// (from the last dot of the base name) begins with ".hbin" is used as it is
// (trailing blanks removed); any other name is refused (false).
bool hbin_file_name(std::string_view name, std::string& resolved);

// Optional text output of the header: receives the header text, cut or
// filled with blanks to `length` characters (0: the text as it is).
struct header_text_out {
  std::string* text = nullptr;
  std::size_t length = 0;
};

// Reads the text header of a .hbin file into hdr (emptied first, then given
// init_header's defaults) and leaves the file open at the first frame, its
// unit in `unit`. Headers longer than max_length are refused. On failure ok
// is false, mess says why (with the file name), the file is closed and unit
// is -1. header_length keeps init_header's 2048: the stated length serves
// only for reading. Besides the layout checks, a file too short to hold
// N_Frames frames of the stated size is refused, so that no frame is ever
// read past the end of the file.
void read_header_2d_image(std::string_view filename, int32_t max_length, header_type& hdr, bool& ok, std::string& mess,
                          int32_t& unit, const header_text_out& header_text = {});

// Reads the next frame block of the open file: the frame's per-frame values
// into element `frame` (from 1) of hdr's arrays, the pixels into `image`
// (hdr.nrow x hdr.ncol, column-major). False, with the image set to 0, when
// the file ends early or image is too small; the format itself gives the
// frame reader no way to report, callers may ignore the result.
bool read_binary_2d_image(int32_t unit, header_type& hdr, std::span<int32_t> image, int32_t frame);

struct write_header_options {
  header_text_out header_text;  // filled in either mode
  bool only_text = false;       // no file is touched, only header_text is filled
};

// Builds the text header of hdr in a buffer of hdr.header_length bytes and,
// unless only_text, writes it at the start of a new file through out, whose
// unit (out.unit()) stays open for the frames; the caller's out.commit()
// puts the file in place of an older one only when it is whole. Failures:
// the name refused or the file not created ("Write_Header_2D_Image -> Error
// opening the file: ", out.status() says why), the text longer than
// header_length ("Header's length overflow! Data not written!": nothing is
// written, an older file stays).
void write_header_2d_image(std::string_view filename, const header_type& hdr, bool& ok, std::string& mess,
                           vorx::whole_file_writer& out, const write_header_options& options = {});

// Appends the data block of frame `frame` (from 1): its per-frame values,
// then the pixels of `image` (hdr.nrow x hdr.ncol, column-major). 16-bit
// pixels are clamped to 0..65535. With both ok and mess given the largest
// pixel is checked against 16 bits ("Intensity overflow! ..." or "Image
// representation is correct!"); the frame is written either way.
void write_binary_2d_image(int32_t unit, const header_type& hdr, std::span<const int32_t> image, int32_t frame,
                           bool* ok = nullptr, std::string* mess = nullptr);

}  // namespace tessaryne

#endif

// images/binary_images.hpp: raw binary images, the .bin layout of the image
// files: two 4-byte sizes (rows, columns) and 16-bit words, column after
// column; counts 32768..65535 are held as negative words. The reader says
// the sizes it was asked for and those it found on standard output.
#ifndef TESSARYNE_IMAGES_BINARY_IMAGES_HPP
#define TESSARYNE_IMAGES_BINARY_IMAGES_HPP

#include <cstdint>
#include <span>
#include <string_view>

#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// ok true when an image of exactly nrow x ncol was read into image (at
// least nrow * ncol elements).
void read_binary_image(std::string_view file, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok);
// Each value as its low 16 bits, written whole or not at all.
vorx::file_write_status write_binary_image(std::string_view file, int32_t nrow, int32_t ncol,
                                           std::span<const int32_t> image);

}  // namespace tessaryne

#endif

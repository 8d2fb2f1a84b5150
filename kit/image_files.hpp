// kit/image_files.hpp: picture files for bitmaps: PNG (libpng), JPEG
// (libjpeg), uncompressed BMP (24 and 32 bits; 8 bits palette on reading) and
// PCX (24 bits in three planes; 8 bits palette on reading).
// The format follows the file name's extension, taken from its base name.
#ifndef KIT_IMAGE_FILES_HPP
#define KIT_IMAGE_FILES_HPP

#include <string>
#include <string_view>

#include "kit/raster.hpp"

namespace kit {

enum class picture_format { png, jpeg, bmp, pcx, unknown };

picture_format format_from_name(std::string_view file);
// false with a reason when the file cannot be read or written.
bool read_picture(std::string_view file, raster& out, std::string& why);
bool write_picture(std::string_view file, const raster& in, std::string& why);

}  // namespace kit

#endif

// Raw binary images in the .bin layout of the image files, with the size
// lines the reader writes to the console.
#include <string>

#include "images/binary_images.hpp"
#include "images/read_laue_image.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {

void read_binary_image(std::string_view file, int32_t nrow, int32_t ncol, std::span<int32_t> image, bool& ok) {
  const std::string name(vorx::trim_right(file));
  const bin_image_result r = read_bin_image(name, nrow, ncol, image);
  ok = r.status == bin_image_status::read;
  if (r.status == bin_image_status::missing) return;
  if (r.status == bin_image_status::not_opened) {
    vorx::put_line(std::nullopt, "=> Error opening the file: " + name);
    return;
  }
  vorx::put_line(std::nullopt, vorx::fmt("(a,i6,a,i6)", {"Nrow-input:", nrow, " Ncol-input:", ncol}));
  vorx::put_line(std::nullopt, vorx::fmt("(a,i6,a,i6)", {"Nrow:", r.rows, " Ncol:", r.cols}));
}

vorx::file_write_status write_binary_image(std::string_view file, int32_t nrow, int32_t ncol,
                                           std::span<const int32_t> image) {
  // The .bin layout of the image files is this format.
  return write_simple_binary_image(vorx::trim_right(file), nrow, ncol, image);
}

}  // namespace tessaryne

// peaks/raw_save.cpp: an image area saved as the raw .bin image that the
// image readers take back: rows and columns, then 16-bit counts column by
// column, little-endian, without record markers.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "peaks/image_treatment.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

namespace {
void put_le32(std::vector<unsigned char>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<unsigned char>(u >> s));
}
}  // namespace

vorx::file_write_status save_zoomed_img(int32_t x1, int32_t x2, int32_t z1, int32_t z2, cimage_i32 image,
                                        std::string_view filename) {
  const std::string name(vorx::trim_right(filename));
  std::puts(("=> Saving in file: " + name + ", the image from (" + vorx::write_i(x1, 5) + "," + vorx::write_i(z1, 5) +
             ") to (" + vorx::write_i(x2, 5) + "," + vorx::write_i(z2, 5) + ")")
                .c_str());
  const int32_t ax1 = std::max(x1, 1), az1 = std::max(z1, 1);
  const int32_t ax2 = std::min(x2, image.ncol), az2 = std::min(z2, image.nrow);
  const int32_t dx = ax2 - ax1 + 1, dz = az2 - az1 + 1;

  // The reader takes every value as an unsigned count 0..65535: a count
  // beyond that range would come back as another number, so it is clipped
  // and the clipping reported rather than wrapped.
  std::vector<unsigned char> bytes;
  put_le32(bytes, dz);
  put_le32(bytes, dx);
  int64_t clipped = 0;
  if (dx > 0 && dz > 0) {
    bytes.reserve(bytes.size() + 2 * static_cast<std::size_t>(dx) * static_cast<std::size_t>(dz));
    for (int32_t x = ax1; x <= ax2; ++x) {
      const int32_t* col = image.col(x);
      for (int32_t z = az1; z <= az2; ++z) {
        int32_t v = col[z - 1];
        if (v < 0 || v > 65535) {
          ++clipped;
          v = std::clamp(v, 0, 65535);
        }
        bytes.push_back(static_cast<unsigned char>(v & 0xff));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
      }
    }
  }

  // An older section of the name stays unless this one is written whole.
  vorx::file_write_status st = vorx::write_whole_file(name, bytes);
  if (!st.ok()) {
    std::puts(((st.step == vorx::write_step::create ? "=> Error: the file cannot be created: "
                                                     : "=> Error: writing the file failed: ") +
               name)
                  .c_str());
    return st;
  }
  std::puts(("=> res[dx,dy](pixels)= " + vorx::write_i(dx, 6) + vorx::write_i(dz, 6)).c_str());
  std::puts(("=> Result image in File: " + name).c_str());
  if (clipped > 0)
    std::puts(("=> Warning: " + std::to_string(clipped) + " pixels outside 0..65535 were clipped to that range").c_str());
  return st;
}

}  // namespace tessaryne

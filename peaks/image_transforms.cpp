// peaks/image_transforms.cpp: circular column shift (moves the seam of a
// cylindrical image), flips along either axis, and intensity inversion.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "peaks/image_treatment.hpp"

namespace tessaryne {

void offset_mov(image_i32 image, int32_t shift) {
  if (image.empty()) return;
  const int64_t nx = image.ncol;
  const std::vector<int32_t> copy(image.data, image.data + image.size());
  for (int64_t j = 1; j <= nx; ++j) {
    int64_t c = j + shift;
    if (c < 1) c += nx;
    else if (c > nx) c -= nx;
    // A shift of more than one turn clamps to the edge column.
    c = std::clamp<int64_t>(c, 1, nx);
    std::copy_n(copy.data() + static_cast<std::size_t>(image.nrow) * static_cast<std::size_t>(c - 1), image.nrow,
                image.col(static_cast<int32_t>(j)));
  }
}

void flip_2d(image_i32 image, bool rows, bool columns) {
  if (!rows && !columns) return;
  if (image.empty()) return;
  const std::vector<int32_t> copy(image.data, image.data + image.size());
  const cimage_i32 src(copy.data(), image.nrow, image.ncol);
  for (int32_t j = 1; j <= image.ncol; ++j) {
    const int32_t* from = src.col(columns ? image.ncol + 1 - j : j);
    int32_t* to = image.col(j);
    if (rows) std::reverse_copy(from, from + image.nrow, to);
    else std::copy_n(from, image.nrow, to);
  }
}

void invert_intensities_2d(image_i32 image) {
  int32_t m = std::numeric_limits<int32_t>::min();
  const std::size_t n = image.empty() ? 0 : image.size();
  for (std::size_t k = 0; k < n; ++k) m = std::max(m, image.data[k]);
  // m - v cannot wrap when v <= m and both are counts; a negative pixel far
  // below a large maximum would, so the difference is formed in 64 bits and
  // narrowed as 32-bit arithmetic would leave it.
  for (std::size_t k = 0; k < n; ++k)
    image.data[k] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(m) - image.data[k]));
}

}  // namespace tessaryne

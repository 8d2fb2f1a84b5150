// peaks/image_view.hpp: non-owning views of one image plane (counts, peak
// mask, exclusion map). The image stack keeps each image contiguous and
// column-major, row (z) fastest, so a view is a pointer and two extents; the
// routines of this folder take views and never copy the caller's arrays.
#ifndef TESSARYNE_PEAKS_IMAGE_VIEW_HPP
#define TESSARYNE_PEAKS_IMAGE_VIEW_HPP

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tessaryne {

// Rows and columns count from 1 at this interface, as pixel numbers do
// everywhere in the peak records: at(z, x) is the only place where the
// 1-based numbers meet the 0-based storage.
template <class T>
struct image_view {
  T* data = nullptr;
  int32_t nrow = 0;
  int32_t ncol = 0;

  image_view() = default;
  image_view(T* p, int32_t rows, int32_t cols) : data(p), nrow(rows), ncol(cols) {}
  // A view of mutable pixels reads as a view of constant ones.
  template <class U, class = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
  image_view(const image_view<U>& o) : data(o.data), nrow(o.nrow), ncol(o.ncol) {}

  std::size_t size() const { return static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol); }
  bool empty() const { return data == nullptr || nrow <= 0 || ncol <= 0; }
  bool same_shape(int32_t rows, int32_t cols) const { return nrow == rows && ncol == cols; }
  template <class U>
  bool same_shape(const image_view<U>& o) const { return nrow == o.nrow && ncol == o.ncol; }
  bool inside(int32_t z, int32_t x) const { return z >= 1 && z <= nrow && x >= 1 && x <= ncol; }

  // Pixel at row z, column x, both from 1.
  T& at(int32_t z, int32_t x) const {
    return data[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * static_cast<std::size_t>(x - 1)];
  }
  T& operator()(int32_t z, int32_t x) const { return at(z, x); }
  // Column x (from 1) as contiguous memory: col(x)[z - 1] is at(z, x).
  T* col(int32_t x) const { return data + static_cast<std::size_t>(nrow) * static_cast<std::size_t>(x - 1); }
};

using image_i32 = image_view<int32_t>;
using cimage_i32 = image_view<const int32_t>;
using image_f32 = image_view<float>;
using cimage_f32 = image_view<const float>;
using mask_i8 = image_view<int8_t>;
using cmask_i8 = image_view<const int8_t>;
// Exclusion map: non-zero on excluded pixels.
using cexcl_u8 = image_view<const uint8_t>;

}  // namespace tessaryne

#endif

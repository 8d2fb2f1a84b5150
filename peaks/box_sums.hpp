// peaks/box_sums.hpp: summed-area table of one rectangle of an image, so that
// the sum and count over any box clipped to that rectangle cost four look-ups.
// The ring means of the slope test and the local means of the background
// under peaks are differences and quotients of such boxes.
#ifndef TESSARYNE_PEAKS_BOX_SUMS_HPP
#define TESSARYNE_PEAKS_BOX_SUMS_HPP

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "peaks/image_view.hpp"
#include "peaks/work_memory.hpp"

namespace tessaryne {

// Word is int64_t for sums no count image can wrap, or uint32_t for sums
// taken modulo 2^32: a ring's sum is a difference of boxes and comes out
// exact whenever it lies within 32 bits, which holds when 8 rings x the
// largest magnitude in the rectangle does (fits()). The 32-bit table takes
// half the memory and fills vector lanes of eight.
template <class Word>
class basic_box_sums {
 public:
  // Rows zlo..zhi and columns xlo..xhi (from 1) of the image; an empty
  // rectangle gives empty boxes.
  basic_box_sums() = default;
  basic_box_sums(cimage_i32 img, int32_t zlo, int32_t zhi, int32_t xlo, int32_t xhi) {
    rebuild(img, zlo, zhi, xlo, xhi);
  }

  // The table of another rectangle, in the storage of this one: a search
  // that walks a window strip by strip touches its memory once.
  void rebuild(cimage_i32 img, int32_t zlo, int32_t zhi, int32_t xlo, int32_t xhi) {
    zlo_ = std::max(zlo, 1);
    zhi_ = std::min(zhi, img.nrow);
    xlo_ = std::max(xlo, 1);
    xhi_ = std::min(xhi, img.ncol);
    top_ = 0;
    if (zlo_ > zhi_ || xlo_ > xhi_) {
      zhi_ = zlo_ - 1;
      xhi_ = xlo_ - 1;
      return;
    }
    h_ = static_cast<std::size_t>(zhi_ - zlo_ + 2);
    s_.resize(h_ * static_cast<std::size_t>(xhi_ - xlo_ + 2));
    std::fill(s_.begin(), s_.begin() + static_cast<std::ptrdiff_t>(h_), Word{0});
    uint32_t top = 0;
    for (int32_t x = xlo_; x <= xhi_; ++x) {
      const int32_t* c = img.col(x) + (zlo_ - 1);
      const Word* left = &s_[h_ * static_cast<std::size_t>(x - xlo_)];
      Word* here = &s_[h_ * static_cast<std::size_t>(x - xlo_ + 1)];
      Word run = 0;
      here[0] = 0;
      for (std::size_t r = 1; r < h_; ++r) {
        const int32_t v = c[r - 1];
        if constexpr (modular) {
          const uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
          top = std::max(top, mag);
        }
        run += static_cast<Word>(v);
        here[r] = left[r] + run;
      }
    }
    top_ = top;
  }

  // Every ring of up to `rings` within the rectangle has an exact sum.
  bool fits(int32_t rings) const {
    if constexpr (!modular) return true;
    return static_cast<uint64_t>(top_) * 8u * static_cast<uint64_t>(std::max(rings, 1)) < (uint64_t{1} << 31);
  }

  // The table itself for the look-ups of a caller that keeps inside the
  // rectangle: prefix_column(x)[row_index(z)] is the sum over rows zlo..z
  // and columns xlo..x, for z from zlo - 1 and x from xlo - 1 (those give 0).
  const Word* prefix_column(int32_t x) const { return s_.data() + h_ * static_cast<std::size_t>(x - xlo_ + 1); }
  std::ptrdiff_t row_index(int32_t z) const { return static_cast<std::ptrdiff_t>(z - zlo_ + 1); }

  // Sum and count over rows z0..z1, columns x0..x1, clipped to the rectangle.
  void box(int32_t z0, int32_t z1, int32_t x0, int32_t x1, Word& sum, int64_t& count) const {
    z0 = std::max(z0, zlo_);
    x0 = std::max(x0, xlo_);
    z1 = std::min(z1, zhi_);
    x1 = std::min(x1, xhi_);
    if (z0 > z1 || x0 > x1) {
      sum = 0;
      count = 0;
      return;
    }
    const std::size_t r0 = static_cast<std::size_t>(z0 - zlo_), r1 = static_cast<std::size_t>(z1 - zlo_ + 1);
    const Word* a = &s_[h_ * static_cast<std::size_t>(x0 - xlo_)];
    const Word* b = &s_[h_ * static_cast<std::size_t>(x1 - xlo_ + 1)];
    sum = b[r1] - b[r0] - a[r1] + a[r0];
    count = static_cast<int64_t>(z1 - z0 + 1) * (x1 - x0 + 1);
  }

 private:
  static constexpr bool modular = std::is_same_v<Word, uint32_t>;
  static_assert(modular || std::is_same_v<Word, int64_t>);
  int32_t zlo_ = 1, zhi_ = 0, xlo_ = 1, xhi_ = 0;
  uint32_t top_ = 0;
  std::size_t h_ = 0;
  work_vector<Word> s_;  // every entry is written by rebuild()
};

using box_sums = basic_box_sums<int64_t>;
using box_sums32 = basic_box_sums<uint32_t>;

}  // namespace tessaryne

#endif

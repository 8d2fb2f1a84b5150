// peaks/image_binning.cpp: averages of square blocks, used to shrink an
// image area before it is shown as a height field.
#include <algorithm>

#include "peaks/image_treatment.hpp"

namespace tessaryne {

namespace {

// One body for both pixel types; Sum is the accumulator (integers
// with a truncating division, held in 64 bits so that it cannot wrap; or
// single precision).
template <class T, class Sum>
void binning_impl(image_view<const T> in, int32_t n, image_view<T> out) {
  if (n < 1 || in.empty()) return;
  int32_t mrow = 0, mcol = 0;
  binning_size(in.nrow, in.ncol, n, mrow, mcol);
  mrow = std::min(mrow, out.nrow);
  mcol = std::min(mcol, out.ncol);
  const int32_t h = n / 2, c = (n + 1) / 2;
  const Sum n2 = static_cast<Sum>(n) * static_cast<Sum>(n);
  for (int32_t q = 1; q <= mcol; ++q) {
    const int32_t xc = c + (q - 1) * n;
    for (int32_t p = 1; p <= mrow; ++p) {
      const int32_t zc = c + (p - 1) * n;
      Sum s = 0;
      for (int32_t x = std::max(xc - h, 1); x <= std::min(xc + h, in.ncol); ++x) {
        const T* col = in.col(x);
        for (int32_t z = std::max(zc - h, 1); z <= std::min(zc + h, in.nrow); ++z) s += col[z - 1];
      }
      out(p, q) = static_cast<T>(s / n2);
    }
  }
}

}  // namespace

void binning_size(int32_t nrow, int32_t ncol, int32_t n, int32_t& mrow, int32_t& mcol) {
  if (n < 1) {
    mrow = mcol = 0;
    return;
  }
  const int32_t c = (n + 1) / 2;
  mrow = std::max((nrow + n - 2 * c) / n, 0);
  mcol = std::max((ncol + n - 2 * c) / n, 0);
}

void binning_matrix_i(cimage_i32 input, int32_t n, image_i32 output) { binning_impl<int32_t, int64_t>(input, n, output); }
void binning_matrix_r(cimage_f32 input, int32_t n, image_f32 output) { binning_impl<float, float>(input, n, output); }

}  // namespace tessaryne

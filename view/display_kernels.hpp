// view/display_kernels.hpp: the per-pixel work behind an image's display:
// the reduced display copy (block mean) and the RGB texels of a texture
// (intensity limits, contrast curve, colour theme). Plain functions over
// image views, so the image window, the picture export and the benchmarks
// share one implementation of each.
#ifndef TESSARYNE_VIEW_DISPLAY_KERNELS_HPP
#define TESSARYNE_VIEW_DISPLAY_KERNELS_HPP

#include <cstdint>
#include <span>

#include "peaks/image_view.hpp"

namespace tessaryne {

// The display copy of `image` reduced by the factor f (same factor for rows
// and columns): copy(r, c) is the mean of the f x f block of rows
// (r-1)f+1..rf and columns (c-1)f+1..cf, indices beyond the image taken as
// its last row or column, truncated toward zero, at most 65025 and 0 for a
// negative sum. With f below 2 the counts are copied unchanged.
void block_mean_copy(cimage_i32 image, image_i32 copy, int32_t f);

// Intensity limits over the pixels of rows r0..r1 and columns c0..c1 of
// `image` (from 1), folded into lo and hi (start them at INT32_MAX and
// INT32_MIN; an empty range leaves them).
void intensity_limits(cimage_i32 image, int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t& lo, int32_t& hi);

// Display level of an intensity fraction t through the contrast curve
// (xb, yb), points 0..n: 0 for t <= 0, t > 1 or not a number, 1 for t = 1,
// 0 below the curve's first point, 1 above its last, linear between. An
// empty curve is the straight line from (0, 0) to (1, 1).
float contrast_level(float t, std::span<const float> xb, std::span<const float> yb);

// RGB texels of the display copy: texel (c, r) at bytes
// ((r-1) tex_w + (c-1)) * 3, red, green, blue, the level of
// t = (copy(r, c) - lo) / (hi - lo) in single precision coloured by the
// theme. Texels outside the copy are not written.
void texture_texels(cimage_i32 copy, int32_t lo, int32_t hi, std::span<const float> xb, std::span<const float> yb,
                    int32_t theme, int32_t tex_w, std::span<uint8_t> texels);

}  // namespace tessaryne

#endif

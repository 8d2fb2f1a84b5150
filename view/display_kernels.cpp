// view/display_kernels.cpp: block mean and texel kernels.
#include "view/display_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "peaks/image_treatment.hpp"

namespace tessaryne {

void block_mean_copy(cimage_i32 image, image_i32 copy, int32_t f) {
  if (copy.empty() || image.empty()) return;
  const int32_t nr = copy.nrow, nc = copy.ncol;
  if (f < 2) {
    const int32_t rows = std::min(nr, image.nrow);
    for (int32_t c = 1; c <= std::min(nc, image.ncol); ++c)
      std::memcpy(copy.col(c), image.col(c), static_cast<std::size_t>(rows) * sizeof(int32_t));
    return;
  }
  const int64_t cells = static_cast<int64_t>(f) * f;
  auto store = [](int64_t sum, int64_t mean) {
    return mean > 65025 ? 65025 : (sum < 0 ? 0 : static_cast<int32_t>(mean));
  };
  if (f == 2 && 2 * nr <= image.nrow && 2 * nc <= image.ncol) {
    // The usual halving, with no block overhanging the image: two columns
    // in, one out, with no clamping in the loop.
    for (int32_t c = 1; c <= nc; ++c) {
      const int32_t* a = image.col(2 * c - 1);
      const int32_t* b = image.col(2 * c);
      int32_t* out = copy.col(c);
      for (int32_t r = 0; r < nr; ++r) {
        const int64_t sum = int64_t{a[2 * r]} + a[2 * r + 1] + b[2 * r] + b[2 * r + 1];
        out[r] = store(sum, sum / 4);
      }
    }
    return;
  }
  for (int32_t c = 1; c <= nc; ++c) {
    int32_t* out = copy.col(c);
    const int32_t c0 = (c - 1) * f + 1;
    for (int32_t r = 1; r <= nr; ++r) {
      const int32_t r0 = (r - 1) * f;  // storage index of the block's first row
      // Sums in 64 bits: four bright pixels overflow 32, and a wrapped sum
      // would show the brightest blocks black.
      int64_t sum = 0;
      for (int32_t j = 0; j < f; ++j) {
        const int32_t* col = image.col(std::min(c0 + j, image.ncol));
        if (r0 + f <= image.nrow) {
          for (int32_t i = 0; i < f; ++i) sum += col[r0 + i];
        } else {
          for (int32_t i = 0; i < f; ++i) sum += col[std::min(r0 + i, image.nrow - 1)];
        }
      }
      out[r - 1] = store(sum, sum / cells);
    }
  }
}

void intensity_limits(cimage_i32 image, int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t& lo, int32_t& hi) {
  r0 = std::max(r0, 1);
  c0 = std::max(c0, 1);
  r1 = std::min(r1, image.nrow);
  c1 = std::min(c1, image.ncol);
  int32_t l = lo, h = hi;
  for (int32_t c = c0; c <= c1; ++c) {
    const int32_t* col = image.col(c);
    for (int32_t r = r0 - 1; r < r1; ++r) {
      l = std::min(l, col[r]);
      h = std::max(h, col[r]);
    }
  }
  lo = l;
  hi = h;
}

float contrast_level(float t, std::span<const float> xb, std::span<const float> yb) {
  if (!(t > 0.0f) || t > 1.0f) return 0.0f;
  if (t == 1.0f) return 1.0f;
  const std::size_t np = std::min(xb.size(), yb.size());
  if (np == 0) return t;
  const std::size_t n = np - 1;
  if (t < xb[0]) return 0.0f;
  if (t > xb[n]) return 1.0f;
  for (std::size_t i = 1; i <= n; ++i) {
    if (xb[i - 1] <= t && t <= xb[i]) {
      const float d1 = t - xb[i - 1], d2 = xb[i] - t, s = d1 + d2;
      if (s == 0.0f) return yb[i];  // two curve points on one abscissa
      return ((s - d1) / s) * yb[i - 1] + ((s - d2) / s) * yb[i];
    }
  }
  return 1.0f;
}

namespace {

struct rgb8 {
  uint8_t r, g, b;
};

rgb8 colour_of(int32_t v, float flo, float frange, std::span<const float> xb, std::span<const float> yb,
               int32_t theme) {
  const float t = (static_cast<float>(v) - flo) / frange;
  int32_t r = 0, g = 0, b = 0;
  red_green_blue(contrast_level(t, xb, yb), r, g, b, theme);
  return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

}  // namespace

void texture_texels(cimage_i32 copy, int32_t lo, int32_t hi, std::span<const float> xb, std::span<const float> yb,
                    int32_t theme, int32_t tex_w, std::span<uint8_t> texels) {
  if (copy.empty()) return;
  const int32_t nr = copy.nrow, nc = std::min(copy.ncol, tex_w);
  if (static_cast<std::size_t>(tex_w) * 3 * static_cast<std::size_t>(nr) > texels.size()) return;
  const float flo = static_cast<float>(lo), frange = static_cast<float>(hi) - flo;

  // The colour depends on the count alone: a table over lo..hi, built with
  // the very same arithmetic, replaces the curve search and the colour map
  // of every pixel whenever the range is not wider than the image.
  std::vector<rgb8> table;
  const int64_t span = static_cast<int64_t>(hi) - lo + 1;
  if (span >= 1 && span <= std::max<int64_t>(copy.size(), 4096) && span <= (int64_t{1} << 24)) {
    table.resize(static_cast<std::size_t>(span));
    for (int64_t k = 0; k < span; ++k)
      table[static_cast<std::size_t>(k)] = colour_of(static_cast<int32_t>(lo + k), flo, frange, xb, yb, theme);
  }

  // Columns in tiles: the copy is read down its columns while the texels
  // are written along their rows, and a tile's columns stay in cache.
  constexpr int32_t tile = 32;
  const std::size_t row_bytes = static_cast<std::size_t>(tex_w) * 3;
  for (int32_t c0 = 1; c0 <= nc; c0 += tile) {
    const int32_t c1 = std::min(nc, c0 + tile - 1);
    for (int32_t r = 1; r <= nr; ++r) {
      uint8_t* out = texels.data() + static_cast<std::size_t>(r - 1) * row_bytes + static_cast<std::size_t>(c0 - 1) * 3;
      for (int32_t c = c0; c <= c1; ++c, out += 3) {
        const int32_t v = copy.col(c)[r - 1];
        const rgb8 p = (!table.empty() && v >= lo && v <= hi) ? table[static_cast<std::size_t>(int64_t{v} - lo)]
                                                              : colour_of(v, flo, frange, xb, yb, theme);
        out[0] = p.r;
        out[1] = p.g;
        out[2] = p.b;
      }
    }
  }
}

}  // namespace tessaryne

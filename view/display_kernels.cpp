// view/display_kernels.cpp: block mean and texel kernels.
#include "view/display_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "peaks/image_treatment.hpp"
#include "vorx/text_math/vector_math.hpp"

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

namespace {

using vorx::simd::lanes;
using vorx::simd::vf8;
using vorx::simd::vi8;

[[gnu::always_inline]] inline vi8 load_i(const int32_t* p) {
  vi8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Folds p[0..n) into lo and hi: four vectors of packed 32-bit minima and
// maxima in flight (the baseline instruction set has none; AVX2 has them).
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void fold_limits(const int32_t* p, std::size_t n, int32_t& lo, int32_t& hi) {
  constexpr std::size_t step = 4 * lanes;
  std::size_t i = 0;
  if (n >= step) {
    vi8 l[4], h[4];
    for (int k = 0; k < 4; ++k) l[k] = h[k] = load_i(p + k * lanes);
    for (i = step; i + step <= n; i += step)
      for (int k = 0; k < 4; ++k) {
        const vi8 v = load_i(p + i + static_cast<std::size_t>(k) * lanes);
        l[k] = v < l[k] ? v : l[k];
        h[k] = v > h[k] ? v : h[k];
      }
    for (int k = 0; k < 4; ++k)
      for (int q = 0; q < lanes; ++q) {
        lo = std::min(lo, l[k][q]);
        hi = std::max(hi, h[k][q]);
      }
  }
  for (; i < n; ++i) {
    lo = std::min(lo, p[i]);
    hi = std::max(hi, p[i]);
  }
}

}  // namespace

void intensity_limits(cimage_i32 image, int32_t r0, int32_t r1, int32_t c0, int32_t c1, int32_t& lo, int32_t& hi) {
  r0 = std::max(r0, 1);
  c0 = std::max(c0, 1);
  r1 = std::min(r1, image.nrow);
  c1 = std::min(c1, image.ncol);
  if (r0 > r1 || c0 > c1) return;
  const auto rows = static_cast<std::size_t>(r1 - r0 + 1);
  if (r0 == 1 && r1 == image.nrow) {
    // Whole columns lie one after the other: one pass over them all.
    fold_limits(image.col(c0), rows * static_cast<std::size_t>(c1 - c0 + 1), lo, hi);
    return;
  }
  for (int32_t c = c0; c <= c1; ++c) fold_limits(image.col(c) + (r0 - 1), rows, lo, hi);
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

// ---- eight pixels at a time: contrast_level and red_green_blue with the
// same single-precision expressions, every branch turned into a lane select.

[[gnu::always_inline]] inline vf8 splat_f(float x) { return vf8{} + x; }
[[gnu::always_inline]] inline vi8 splat_i(int32_t x) { return vi8{} + x; }
// The integer part, as a conversion to int truncates.
[[gnu::always_inline]] inline vi8 tr8(vf8 v) { return __builtin_convertvector(v, vi8); }
// (v - lower) x number of bands x 255, in that order.
[[gnu::always_inline]] inline vf8 ramp8(vf8 v, float lower, float bands) { return (v - lower) * bands * 255.0f; }

struct curve_view {
  const float* x;
  const float* y;
  std::size_t np;
  bool increasing;  // x never decreases (and holds no NaN)
};

curve_view view_of(std::span<const float> xb, std::span<const float> yb) {
  curve_view c{xb.data(), yb.data(), std::min(xb.size(), yb.size()), true};
  for (std::size_t i = 1; i < c.np; ++i) c.increasing = c.increasing && c.x[i - 1] <= c.x[i];
  c.increasing = c.increasing && c.np >= 2 && c.x[0] == c.x[0];
  return c;
}

[[gnu::always_inline]] inline vf8 level8(vf8 t, const curve_view& cv) {
  const vi8 none = ~(t > 0.0f) | (t > 1.0f);
  const vi8 one = t == 1.0f;
  if (cv.np == 0) return none ? splat_f(0.0f) : (one ? splat_f(1.0f) : t);
  const std::size_t n = cv.np - 1;
  const float* x = cv.x;
  const float* y = cv.y;
  vf8 x0{}, x1{}, y0{}, y1{};
  vi8 found{};
  if (cv.increasing) {
    // The first segment with x(i-1) <= t <= x(i) follows the points below
    // t (t lies within the curve's range wherever this result is kept).
    // On a rising curve the points below t are a leading run, so counting
    // them gives the segment, and four loads per lane fetch its ends.
    vi8 seg = splat_i(0);
    for (std::size_t k = 1; k < n; ++k) seg -= x[k] < t;
    for (int q = 0; q < lanes; ++q) {
      const auto i = static_cast<std::size_t>(seg[q]);
      x0[q] = x[i], x1[q] = x[i + 1], y0[q] = y[i], y1[q] = y[i + 1];
    }
    found = splat_i(-1);
  } else {
    for (std::size_t i = 1; i <= n; ++i) {
      const vi8 here = (x[i - 1] <= t) & (t <= x[i]) & ~found;
      x0 = here ? splat_f(x[i - 1]) : x0;
      x1 = here ? splat_f(x[i]) : x1;
      y0 = here ? splat_f(y[i - 1]) : y0;
      y1 = here ? splat_f(y[i]) : y1;
      found |= here;
    }
  }
  const vf8 d1 = t - x0, d2 = x1 - t, s = d1 + d2;
  vf8 level = ((s - d1) / s) * y0 + ((s - d2) / s) * y1;
  level = s == 0.0f ? y1 : level;  // two curve points on one abscissa
  level = found ? level : splat_f(1.0f);
  level = t > x[n] ? splat_f(1.0f) : level;
  level = t < x[0] ? splat_f(0.0f) : level;
  level = one ? splat_f(1.0f) : level;
  return none ? splat_f(0.0f) : level;
}

struct rgb_lanes {
  vi8 r, g, b;
};

[[gnu::always_inline]] inline rgb_lanes colour8(vf8 level, int32_t code) {
  const bool inverted = code >= 6 && code <= 10;
  vf8 v = inverted ? 1.0f - level : level;
  v = v < 0.0f ? splat_f(0.0f) : v;
  v = v > 1.0f ? splat_f(1.0f) : v;
  const vi8 nan = v != v;
  const float third = 0.33333334f, two_thirds = 0.6666667f;
  const vi8 zero = splat_i(0), full = splat_i(255);
  rgb_lanes c;
  switch (inverted ? code - 5 : code) {
    case 1: {
      const vi8 m1 = v < third, m2 = v < two_thirds;
      c.r = m1 ? tr8(ramp8(v, 0.0f, 3.0f)) : full;
      c.g = m1 ? zero : (m2 ? tr8(ramp8(v, third, 3.0f)) : full);
      c.b = m2 ? zero : tr8(ramp8(v, two_thirds, 3.0f));
      break;
    }
    case 2: {
      const vi8 m1 = v < third, m2 = v < two_thirds;
      const vi8 g2 = tr8(ramp8(v, third, 3.0f)), e3 = tr8(ramp8(v, two_thirds, 3.0f));
      c.r = m2 ? zero : e3;
      c.g = m1 ? zero : (m2 ? g2 : full);
      c.b = m1 ? tr8(ramp8(v, 0.0f, 3.0f)) : (m2 ? 255 - g2 : e3);
      break;
    }
    case 3:
      c.r = c.g = c.b = tr8(v * 255.0f);
      break;
    case 4: {
      const vi8 q1 = v < 0.25f, q2 = v < 0.5f, q3 = v < 0.75f, q4 = v < 1.0f;
      const vf8 e = ramp8(v, 0.5f, 4.0f), s = (v - 0.75f) * 4.0f;
      c.r = q1 ? full : q2 ? tr8(255.0f - ramp8(v, 0.25f, 4.0f)) : q3 ? zero : q4 ? tr8(50.0f * s) : splat_i(50);
      c.g = q1 ? tr8(ramp8(v, 0.0f, 4.0f)) : q2 ? full : q3 ? tr8(255.0f - e) : zero;
      c.b = q2 ? zero : q3 ? tr8(e) : q4 ? tr8(255.0f - 205.0f * s) : splat_i(50);
      break;
    }
    default: {
      const vi8 p1 = v < 0.2f, p2 = v < 0.4f, p3 = v < 0.6f, p4 = v < 0.8f, p5 = v < 1.0f;
      const vi8 e1 = tr8(255.0f - ramp8(v, 0.0f, 5.0f));
      const vf8 e4 = ramp8(v, 0.6f, 5.0f);
      c.r = p2 ? full : p3 ? tr8(255.0f - ramp8(v, 0.4f, 5.0f)) : zero;
      c.g = p1 ? e1 : p2 ? tr8(ramp8(v, 0.2f, 5.0f)) : p3 ? full : p4 ? tr8(255.0f - e4) : zero;
      c.b = p1 ? e1 : p3 ? zero : p4 ? tr8(e4) : p5 ? tr8(255.0f - ramp8(v, 0.8f, 5.0f)) : zero;
      break;
    }
  }
  // A level that is not a number fits no band.
  c.r = nan ? full : c.r;
  c.g = nan ? full : c.g;
  c.b = nan ? full : c.b;
  return c;
}

// The texels of rows 1..nr of columns c0..c1 (c_last the last column
// written at all) without a table: down each column eight counts at a time,
// the copy's own order, each texel to its place in the rows of the texture.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void texels_direct(cimage_i32 copy, int32_t c0, int32_t c1, int32_t c_last, float flo, float frange,
                   std::span<const float> xb, std::span<const float> yb, int32_t theme, std::size_t row_bytes,
                   uint8_t* texels) {
  const curve_view cv = view_of(xb, yb);
  const auto nr = static_cast<std::size_t>(copy.nrow);
  for (int32_t c = c0; c <= c1; ++c) {
    const int32_t* col = copy.col(c);
    uint8_t* base = texels + static_cast<std::size_t>(c - 1) * 3;
    std::size_t r = 0;
    for (; r + lanes <= nr; r += lanes) {
      const vf8 t = (__builtin_convertvector(load_i(col + r), vf8) - flo) / frange;
      const rgb_lanes p = colour8(level8(t, cv), theme);
      if (c < c_last) {
        // Red, green, blue and a zero in one 4-byte store: the zero falls on
        // the red of the next column's texel, written after this one.
        const vi8 packed = (p.r & 255) | ((p.g & 255) << 8) | ((p.b & 255) << 16);
        for (int q = 0; q < lanes; ++q) {
          const auto word = static_cast<uint32_t>(packed[q]);
          std::memcpy(base + (r + static_cast<std::size_t>(q)) * row_bytes, &word, 4);
        }
        continue;
      }
      for (int q = 0; q < lanes; ++q) {
        uint8_t* out = base + (r + static_cast<std::size_t>(q)) * row_bytes;
        out[0] = static_cast<uint8_t>(p.r[q]);
        out[1] = static_cast<uint8_t>(p.g[q]);
        out[2] = static_cast<uint8_t>(p.b[q]);
      }
    }
    for (; r < nr; ++r) {
      const rgb8 p = colour_of(col[r], flo, frange, xb, yb, theme);
      uint8_t* out = base + r * row_bytes;
      out[0] = p.r;
      out[1] = p.g;
      out[2] = p.b;
    }
  }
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
    if (table.empty()) {
      texels_direct(copy, c0, c1, nc, flo, frange, xb, yb, theme, row_bytes, texels.data());
      continue;
    }
    for (int32_t r = 1; r <= nr; ++r) {
      uint8_t* out = texels.data() + static_cast<std::size_t>(r - 1) * row_bytes + static_cast<std::size_t>(c0 - 1) * 3;
      for (int32_t c = c0; c <= c1; ++c, out += 3) {
        const int32_t v = copy.col(c)[r - 1];
        const rgb8 p = (v >= lo && v <= hi) ? table[static_cast<std::size_t>(int64_t{v} - lo)]
                                            : colour_of(v, flo, frange, xb, yb, theme);
        out[0] = p.r;
        out[1] = p.g;
        out[2] = p.b;
      }
    }
  }
}

}  // namespace tessaryne

// peaks/peak_integration.cpp: peak lists rebuilt from the mask, disk
// integration above a background image, the sort by intensity, and the
// background under peaks (flagged pixels filled from their unflagged
// neighbours, then smoothed).
//
// Speed of the background: the nearest unflagged pixel in each of the four
// directions comes from one sweep per direction (the last unflagged pixel
// seen so far), and the local mean around such a pixel is taken once for all
// the flagged pixels that share it, so the cost stays linear in the image
// however much of it is flagged.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"

namespace tessaryne {

namespace {


// Marker of a direction without a value.
constexpr int32_t no_value = -1;

// nint of the mean of the source over the unflagged pixels (mask 0) of the
// square of half-width h around (z, x) that lie strictly inside the image's
// border; a square without such a pixel has no mean. Flagged pixels are left
// out because they are what is being replaced: near a spot they are its own
// flanks, and taking them in raised the background under every spot.
inline int32_t local_mean(cimage_i32 src, cmask_i8 mask, int32_t z, int32_t x, int32_t h) {
  const int32_t r0 = std::max(z - h, 2), r1 = std::min(z + h, src.nrow - 1);
  const int32_t c0 = std::max(x - h, 2), c1 = std::min(x + h, src.ncol - 1);
  if (r0 > r1 || c0 > c1) return no_value;
  int64_t sum = 0, count = 0;
  for (int32_t c = c0; c <= c1; ++c) {
    const int32_t* col = src.col(c);
    const int8_t* m = mask.col(c);
    for (int32_t r = r0; r <= r1; ++r) {
      const bool free = m[r - 1] == 0;
      sum += free ? col[r - 1] : 0;
      count += free;
    }
  }
  if (count == 0) return no_value;
  return nint_sp(static_cast<float>(sum) / static_cast<float>(count));
}

// Peak pixels of the mask (1, 2, 5) in row order: rows outer, columns inner.
void peak_pixels_by_rows(cmask_i8 mask, std::vector<std::array<int32_t, 2>>& zx) {
  zx.clear();
  for (int32_t x = 1; x <= mask.ncol; ++x) {
    const int8_t* m = mask.col(x);
    for (int32_t z = 1; z <= mask.nrow; ++z)
      if (is_peak_mark(m[z - 1])) zx.push_back({z, x});
  }
  // Collected column by column; a stable sort by row gives row order.
  std::stable_sort(zx.begin(), zx.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
}

}  // namespace

void integrated_intensity(cimage_i32 image, cmask_i8 /*mask*/, cimage_i32 background, peak_type& peak, int32_t radius,
                          int32_t factor) {
  if (image.empty() || !image.same_shape(background)) return;
  const int32_t nrow = background.nrow, ncol = background.ncol;
  const float z0 = peak.pos[0], x0 = peak.pos[1];
  if (!std::isfinite(z0) || !std::isfinite(x0)) return;
  const float r = static_cast<float>(radius);
  const auto tr = [](float v) { return static_cast<int64_t>(std::trunc(std::clamp(v, -4.0e9f, 4.0e9f))); };
  const int32_t xa = static_cast<int32_t>(std::max<int64_t>(tr(x0 - r), 1));
  const int32_t xb = static_cast<int32_t>(std::min<int64_t>(tr(x0 + r), ncol));
  const int32_t za = static_cast<int32_t>(std::max<int64_t>(tr(z0 - r), 1));
  const int32_t zb = static_cast<int32_t>(std::min<int64_t>(tr(z0 + r), nrow));
  const int64_t r2 = static_cast<int64_t>(radius) * radius;
  int32_t n = 0;
  int64_t b = 0;  // a 32-bit sum in the original arithmetic; 64 bits cannot wrap
  float sum = 0.0f;
  // Rows of a column inside the disk: trunc(z - z0) grows with z, so those
  // with trunc(z - z0)^2 below what the column leaves of R^2 are one run,
  // found from both ends; the sum then runs over that run alone.
  const auto dz2 = [&](int32_t z) {
    const int64_t dz = tr(static_cast<float>(z) - z0);
    return dz * dz;
  };
  for (int32_t x = xa; x <= xb; ++x) {
    const int64_t dx = tr(static_cast<float>(x) - x0);
    const int64_t room = r2 - dx * dx;
    if (room <= 0) continue;
    int32_t lo = za, hi = zb;
    while (lo <= hi && dz2(lo) >= room) ++lo;
    while (hi >= lo && dz2(hi) >= room) --hi;
    const int32_t* im = image.col(x);
    const int32_t* bg = background.col(x);
    for (int32_t z = lo; z <= hi; ++z) {
      b += bg[z - 1];
      sum += static_cast<float>(im[z - 1] - bg[z - 1]);
    }
    if (lo <= hi) n += hi - lo + 1;
  }
  peak.intensity = sum;
  if (n == 0) {
    // No pixel in the disk: nothing measured, no spread.
    peak.sigma = 0.0f;
    return;
  }
  const double rb = std::sqrt(static_cast<double>(n) / std::numbers::pi);
  const int32_t nb = factor <= 1 ? static_cast<int32_t>(2.0 * std::numbers::pi * rb)
                                 : static_cast<int32_t>(4.0 * std::numbers::pi * factor * rb);
  const float bterm = static_cast<float>(b) * (1.0f + static_cast<float>(n) / static_cast<float>(nb));
  float var = sum + bterm;
  // An image well below its background gives a negative count estimate; its
  // spread is then at least that of the background itself.
  if (var < 0.0f) var = bterm > 0.0f ? bterm : 0.0f;
  peak.sigma = std::sqrt(var);
}

void sort_peaklist(std::span<peak_type> peaks, int32_t n) {
  n = std::min<int32_t>(n, static_cast<int32_t>(peaks.size()));
  if (n < 2) return;
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = peaks[static_cast<std::size_t>(i)].intensity;
  const std::vector<int32_t> from = exchange_sort_order(v);
  std::vector<peak_type> copy(peaks.begin(), peaks.begin() + n);
  for (int32_t i = 0; i < n; ++i) peaks[static_cast<std::size_t>(i)] = copy[static_cast<std::size_t>(from[static_cast<std::size_t>(i)])];
}

void arrange_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& peak_list, int32_t integration_radius,
                      std::optional<cimage_i32> background) {
  peak_list.clear();
  if (image.empty() || !mask.same_shape(image)) return;
  if (background && !background->same_shape(image)) background.reset();
  std::vector<std::array<int32_t, 2>> zx;
  peak_pixels_by_rows(mask, zx);
  if (zx.empty()) return;
  peak_list.n = static_cast<int32_t>(zx.size());
  peak_list.peak.assign(zx.size(), peak_type{});
  if (background) std::puts("=> Integrating");
  int32_t row_drawn = 0;
  for (std::size_t k = 0; k < zx.size(); ++k) {
    const int32_t z = zx[k][0], x = zx[k][1];
    peak_type& p = peak_list.peak[k];
    p.pos = {static_cast<float>(z), static_cast<float>(x)};
    p.satellite = mask(z, x) == mask_satellite;
    if (!background) {
      p.intensity = static_cast<float>(image(z, x));
      continue;
    }
    // One bar per row, drawn as the walk reaches the row.
    for (; row_drawn < z; ++row_drawn) prog_bar(1, row_drawn + 1, mask.nrow, "Integrating");
    integrated_intensity(image, mask, *background, p, integration_radius, background_factor_default);
  }
  if (background) {
    for (; row_drawn < mask.nrow; ++row_drawn) prog_bar(1, row_drawn + 1, mask.nrow, "Integrating");
    std::puts("\n=> Done!");
  }
  sort_peaklist(peak_list.peak, peak_list.n);
}

void cut_peak(float xlo, float zlo, float xhi, float zhi, cimage_i32 source, cmask_i8 mask, image_i32 destination,
              int32_t half_width) {
  if (source.empty() || !source.same_shape(destination) || !mask.same_shape(source)) return;
  std::copy(source.data, source.data + source.size(), destination.data);
  const int32_t nrow = destination.nrow, ncol = destination.ncol;
  const auto rn = [](float v) { return static_cast<int32_t>(std::clamp(std::round(static_cast<double>(v)), -2.0e9, 2.0e9)); };
  const int32_t x1 = std::max(rn(xlo), 1), x2 = std::min(rn(xhi), ncol);
  const int32_t z1 = std::max(rn(zlo), 1), z2 = std::min(rn(zhi), nrow);
  const int32_t h = half_width;
  if (x1 > x2 || z1 > z2) {
    std::puts("=> Done!");
    return;
  }
  const int32_t wh = z2 - z1 + 1;
  // The nearest unflagged pixel of a direction, with its local mean once
  // asked for: a run of flagged pixels shares its ends, so each mean is
  // taken once per run end rather than once per flagged pixel.
  struct nearest {
    int32_t at = 0;  // row or column of the unflagged pixel, 0 when none
    int32_t mean = 0;
    bool known = false;
    void set(int32_t p) {
      at = p;
      known = false;
    }
  };
  const auto value = [&](nearest& n, int32_t z, int32_t x) {
    if (n.at == 0) return no_value;
    if (!n.known) {
      n.mean = local_mean(source, mask, z, x, h);
      n.known = true;
    }
    return n.mean;
  };

  // Right: the next unflagged column of each row, sweeping from the last
  // column down to x1; its mean waits in the destination until the
  // ascending sweep collects the other three directions.
  std::vector<nearest> side(static_cast<std::size_t>(wh));
  for (int32_t x = ncol; x >= x1; --x) {
    const int8_t* m = mask.col(x);
    if (x <= x2) {
      int32_t* d = destination.col(x);
      for (int32_t z = z1; z <= z2; ++z)
        if (m[z - 1] != 0) d[z - 1] = value(side[z - z1], z, side[z - z1].at);
    }
    for (int32_t z = z1; z <= z2; ++z)
      if (m[z - 1] == 0) side[z - z1].set(x);
  }
  // Left, up and down, columns ascending.
  std::fill(side.begin(), side.end(), nearest{});
  std::vector<nearest> down(static_cast<std::size_t>(wh));
  for (int32_t x = 1; x <= x2; ++x) {
    const int8_t* m = mask.col(x);
    if (x >= x1) {
      prog_bar(x1, x, x2, "Interpolating");
      // Nearest unflagged row below each row of the window.
      nearest next;
      for (int32_t z = nrow; z >= z1; --z) {
        if (z <= z2) down[z - z1] = next;
        if (m[z - 1] == 0 && next.at != z) next.set(z);
      }
      nearest above;
      for (int32_t z = z1 - 1; z >= 1; --z)
        if (m[z - 1] == 0) {
          above.set(z);
          break;
        }
      int32_t* d = destination.col(x);
      for (int32_t z = z1; z <= z2; ++z) {
        if (m[z - 1] == 0) {
          above.set(z);
          continue;
        }
        nearest& dn = down[z - z1];
        // Rows of one flagged run share their lower end: the first asks.
        const int32_t v_down = value(dn, dn.at, x);
        if (z < z2 && down[z + 1 - z1].at == dn.at) down[z + 1 - z1] = dn;
        const int32_t v[4] = {value(above, above.at, x), v_down, value(side[z - z1], z, side[z - z1].at), d[z - 1]};
        int64_t sum = 0;
        int32_t cnt = 0;
        for (const int32_t e : v)
          if (e != no_value) {
            sum += e;
            ++cnt;
          }
        // Without any direction there is nothing to interpolate from: the
        // pixel keeps its own value.
        d[z - 1] = cnt > 0 ? static_cast<int32_t>(static_cast<float>(sum) / static_cast<float>(cnt)) : source(z, x);
      }
    }
    for (int32_t z = z1; z <= z2; ++z)
      if (m[z - 1] == 0 && side[z - z1].at != x) side[z - z1].set(x);
  }
  std::puts("\n=> Done!");

  // Four smoothing passes, each a forward and a backward sweep, in place.
  // nint(0.25 s) in integers while s converts to single precision exactly:
  // the sweeps are a chain of dependent pixels, and a float round trip per
  // pixel would set their pace.
  const auto quarter = [](int64_t s) -> int32_t {
    if (s > -16777216 && s < 16777216) return s >= 0 ? static_cast<int32_t>((s + 2) >> 2) : -static_cast<int32_t>((2 - s) >> 2);
    return nint_sp(0.25f * static_cast<float>(s));
  };
  const int32_t sx1 = std::max(x1, 2), sx2 = std::min(x2, ncol - 1);
  const int32_t sz1 = std::max(z1, 2), sz2 = std::min(z2, nrow - 1);
  for (int32_t pass = 0; pass < 4; ++pass) {
    for (int32_t x = sx1; x <= sx2; ++x) {
      const int8_t* m = mask.col(x);
      int32_t* c = destination.col(x);
      const int32_t* l = destination.col(x - 1);
      const int32_t* r = destination.col(x + 1);
      for (int32_t z = sz1; z <= sz2; ++z)
        if (m[z - 1] != 0) c[z - 1] = quarter(static_cast<int64_t>(c[z - 2]) + c[z] + l[z - 1] + r[z - 1]);
    }
    for (int32_t x = sx2; x >= sx1; --x) {
      const int8_t* m = mask.col(x);
      int32_t* c = destination.col(x);
      const int32_t* l = destination.col(x - 1);
      const int32_t* r = destination.col(x + 1);
      for (int32_t z = sz2; z >= sz1; --z)
        if (m[z - 1] != 0) c[z - 1] = quarter(static_cast<int64_t>(c[z - 2]) + c[z] + l[z - 1] + r[z - 1]);
    }
  }
}

void cuad_average(cimage_i32 image, int32_t z, int32_t x, int32_t n, int32_t& result) {
  int64_t sum = 0, count = 0;
  const int32_t r0 = std::max(z - n, 2), r1 = std::min(z + n, image.nrow - 1);
  const int32_t c0 = std::max(x - n, 2), c1 = std::min(x + n, image.ncol - 1);
  for (int32_t c = c0; c <= c1; ++c)
    for (int32_t r = r0; r <= r1; ++r) {
      sum += image(r, c);
      ++count;
    }
  // A square with no pixel inside the border has no mean.
  result = count > 0 ? nint_sp(static_cast<float>(sum) / static_cast<float>(count)) : 0;
}

void arrange_double_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& first, peak_list_type& second) {
  first.clear();
  second.clear();
  if (image.empty() || !mask.same_shape(image)) return;
  for (int32_t x = 1; x <= mask.ncol; ++x) {
    const int8_t* m = mask.col(x);
    for (int32_t z = 1; z <= mask.nrow; ++z) {
      if (m[z - 1] != mask_peak) continue;
      peak_type p;
      p.pos = {static_cast<float>(z), static_cast<float>(x)};
      p.intensity = static_cast<float>(image(z, x));
      first.peak.push_back(p);
    }
  }
  first.n = static_cast<int32_t>(first.peak.size());
  sort_peaklist(first.peak, first.n);
  std::vector<std::array<int32_t, 2>> zx;
  for (int32_t x = 1; x <= mask.ncol; ++x) {
    const int8_t* m = mask.col(x);
    for (int32_t z = 1; z <= mask.nrow; ++z)
      if (m[z - 1] == mask_selected) zx.push_back({z, x});
  }
  std::stable_sort(zx.begin(), zx.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  for (const auto& [z, x] : zx) {
    peak_type p;
    p.pos = {static_cast<float>(z), static_cast<float>(x)};
    p.intensity = static_cast<float>(image(z, x));
    second.peak.push_back(p);
  }
  second.n = static_cast<int32_t>(second.peak.size());
  sort_peaklist(second.peak, second.n);
}

}  // namespace tessaryne

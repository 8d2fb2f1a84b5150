// The exclusion mask over a whole image and the two point tests. The mask is
// built in runs: every region is filled column by column over the rows it
// covers there, so the cost is the image once plus the area of the regions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "peaks/excluded_regions.hpp"

namespace tessaryne {

namespace {

// Half-width of circle c at offset d from its centre: the largest h with
// d^2 + h^2 <= r^2, or -1 when the circle does not reach that far.
int64_t half_chord(int64_t r, int64_t d) {
  const int64_t rest = r * r - d * d;
  if (r < 0 || rest < 0) return -1;
  auto h = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
  while (h * h > rest) --h;
  while ((h + 1) * (h + 1) <= rest) ++h;
  return h;
}

// Writes regions into a mask stored like the images: column by column, so
// each region becomes one contiguous run of rows per column.
struct mask_builder {
  uint8_t* v;
  int32_t rows, cols;

  // Rows lo..hi of column j, clipped to the image, set to value.
  void fill(int32_t j, int64_t lo, int64_t hi, uint8_t value) const {
    lo = std::max<int64_t>(lo, 1);
    hi = std::min<int64_t>(hi, rows);
    if (lo > hi) return;
    std::memset(v + static_cast<std::size_t>(rows) * static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(lo - 1),
                value, static_cast<std::size_t>(hi - lo + 1));
  }
  void rect(const excl_rect_type& r, uint8_t value) const {
    const int32_t j0 = std::max(r.j_min, 1), j1 = std::min(r.j_max, cols);
    for (int32_t j = j0; j <= j1; ++j) fill(j, r.i_min, r.i_max, value);
  }
  void circ(const excl_circ_type& c, uint8_t value) const {
    if (c.radius < 0) return;
    const int64_t j0 = std::max<int64_t>(int64_t{c.j_c} - c.radius, 1);
    const int64_t j1 = std::min<int64_t>(int64_t{c.j_c} + c.radius, cols);
    for (int64_t j = j0; j <= j1; ++j) {
      const int64_t h = half_chord(c.radius, j - c.j_c);
      if (h >= 0) fill(static_cast<int32_t>(j), int64_t{c.i_c} - h, int64_t{c.i_c} + h, value);
    }
  }
};

}  // namespace

void set_mask_excl(const excluded_regions_type& exclr, cimage_i32 image, excl_mask_type& mask_excl) {
  const int32_t rows = image.data ? std::max(image.nrow, 0) : 0;
  const int32_t cols = image.data ? std::max(image.ncol, 0) : 0;
  const std::size_t npix = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  mask_excl.exists = true;
  mask_excl.rows = rows;
  mask_excl.cols = cols;
  mask_excl.v.assign(npix, 0);
  const mask_builder b{mask_excl.v.data(), rows, cols};

  const int32_t inv_circ = active_inv_circ(exclr);
  // With an inverse circle the inverse rectangle is ignored altogether.
  const int32_t inv_rect = inv_circ ? 0 : active_inv_rect(exclr);
  const std::size_t nrect = std::min<std::size_t>(static_cast<std::size_t>(std::max(exclr.nrect, 0)), exclr.rect.size());
  const std::size_t ncirc = std::min<std::size_t>(static_cast<std::size_t>(std::max(exclr.ncirc, 0)), exclr.circ.size());

  if (inv_circ) {
    std::fill(mask_excl.v.begin(), mask_excl.v.end(), uint8_t{1});
    b.circ(exclr.circ[static_cast<std::size_t>(inv_circ - 1)], 0);
  } else if (inv_rect) {
    std::fill(mask_excl.v.begin(), mask_excl.v.end(), uint8_t{1});
    b.rect(exclr.rect[static_cast<std::size_t>(inv_rect - 1)], 0);
  }
  // Dead pixels: counts of 1 or less.
  uint8_t* m = mask_excl.v.data();
  const int32_t* d = image.data;
  for (std::size_t p = 0; p < npix; ++p) m[p] = static_cast<uint8_t>(m[p] | (d[p] <= 1));

  const int32_t skip_rect = active_inv_rect(exclr);
  for (std::size_t k = 0; k < nrect; ++k)
    if (static_cast<int32_t>(k + 1) != skip_rect) b.rect(exclr.rect[k], 1);
  for (std::size_t k = 0; k < ncirc; ++k)
    if (static_cast<int32_t>(k + 1) != inv_circ) b.circ(exclr.circ[k], 1);
}

namespace {

// What both point tests share: the index bounds and the mask.
// Returns 1 or 0 when they decide, -1 when the regions must be examined.
int bounds_or_mask(int32_t i, int32_t j, const excluded_regions_type& exclr, const excl_mask_type& mask_excl) {
  if (i < 1 || i > exclr.imax || j < 1 || j > exclr.jmax) return 1;
  if (mask_excl.exists) return mask_excl.inside(i, j) ? mask_excl(i, j) : 1;
  return -1;
}

}  // namespace

bool in_rect_excluded_region(int32_t i, int32_t j, const excluded_regions_type& exclr,
                             const excl_mask_type& mask_excl) {
  if (const int known = bounds_or_mask(i, j, exclr, mask_excl); known >= 0) return known == 1;
  const int32_t skip = active_inv_rect(exclr);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(exclr.nrect, 0)), exclr.rect.size());
  for (std::size_t k = 0; k < n; ++k)
    if (static_cast<int32_t>(k + 1) != skip && rect_covers(exclr.rect[k], i, j)) return true;
  return false;
}

bool in_circ_excluded_region(int32_t i, int32_t j, const excluded_regions_type& exclr,
                             const excl_mask_type& mask_excl) {
  if (const int known = bounds_or_mask(i, j, exclr, mask_excl); known >= 0) return known == 1;
  const int32_t skip = active_inv_circ(exclr);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(exclr.ncirc, 0)), exclr.circ.size());
  for (std::size_t k = 0; k < n; ++k)
    if (static_cast<int32_t>(k + 1) != skip && circ_covers(exclr.circ[k], i, j)) return true;
  return false;
}

}  // namespace tessaryne

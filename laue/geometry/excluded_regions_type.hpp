// laue/geometry/excluded_regions_type.hpp: the record of the detector's
// excluded rectangles and circles, and what the two readers of its lines
// share (the instrument-file reader here, the job-file reader in peaks/):
// the count line, the fitting of a rectangle to the known image size, the
// check of the inverse-mask numbers and the listing echoed after a read.
// The reader, writer, mask and point tests are in peaks/excluded_regions.hpp.
#ifndef LAUE_GEOMETRY_EXCLUDED_REGIONS_TYPE_HPP
#define LAUE_GEOMETRY_EXCLUDED_REGIONS_TYPE_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryne {

// Pixel indices from 1: i runs down the rows (z), j along the columns (x).
// A rectangle covers i_min <= i <= i_max, j_min <= j <= j_max, borders
// included.
struct excl_rect_type {
  int32_t i_min = 0, j_min = 0, i_max = 0, j_max = 0;
  friend bool operator==(const excl_rect_type&, const excl_rect_type&) = default;
};

// A circle covers (i - i_c)^2 + (j - j_c)^2 <= radius^2, border included; a
// negative radius covers nothing.
struct excl_circ_type {
  int32_t i_c = 0, j_c = 0, radius = 0;
  friend bool operator==(const excl_circ_type&, const excl_circ_type&) = default;
};

// rect and circ always hold nrect and ncirc entries. inv_circ and inv_rect
// number (from 1) the region that is an inverse mask, 0 when none; when both
// are set only the circle acts.
struct excluded_regions_type {
  int32_t nrect = 0;
  int32_t ncirc = 0;
  int32_t imax = 0;  // largest valid row index
  int32_t jmax = 0;  // largest valid column index
  int32_t inv_circ = 0;
  int32_t inv_rect = 0;
  std::vector<excl_rect_type> rect;
  std::vector<excl_circ_type> circ;
};

// Counts above this are refused as unreadable: no detector has that many
// regions, and the record would be sized from a number in a file.
inline constexpr int32_t max_excluded_regions = 1000000;

// Empty record: no regions, the four integers 0.
void clear_excluded_regions(excluded_regions_type& exclr);

inline bool rect_covers(const excl_rect_type& r, int32_t i, int32_t j) {
  return i >= r.i_min && i <= r.i_max && j >= r.j_min && j <= r.j_max;
}
// In 64 bits: centres and radii come from files and may be far off the image.
inline bool circ_covers(const excl_circ_type& c, int32_t i, int32_t j) {
  const int64_t di = int64_t{i} - c.i_c, dj = int64_t{j} - c.j_c, r = c.radius;
  return r >= 0 && di * di + dj * dj <= r * r;
}

// The inverse-mask numbers when they name an existing region, else 0.
int32_t active_inv_rect(const excluded_regions_type& exclr);
int32_t active_inv_circ(const excluded_regions_type& exclr);

// The values of a count line: count and inverse number, or the count alone
// (inverse 0). False when no count can be read or it exceeds
// max_excluded_regions.
bool read_region_count(std::string_view values, int32_t& n, int32_t& inv);

// An inverse number outside 0..n is reported on standard output (prefix, then
// the warning) and replaced by 0. kind is "rectangular" or "circular".
void check_inverse_number(int32_t& inv, int32_t n, std::string_view kind, std::string_view prefix);

// After a rectangle is read: with the maximum indices known its far corner
// is lowered to them, otherwise the provisional maxima are raised to it.
void fit_rect_to_max(excluded_regions_type& exclr, excl_rect_type& r, bool max_known);

// Listing of the rectangles and circles echoed after a read; the message
// lines ("=> ...") begin with the prefix.
std::vector<std::string> excluded_regions_listing(const excluded_regions_type& exclr, std::string_view prefix);

}  // namespace tessaryne

#endif

// peaks/excluded_regions.hpp: the excluded regions of the detector as the
// peak searches and the indexing see them: the reader and writer of the
// EXCL_RECT / EXCL_CIRC lines of job files, the per-pixel exclusion mask
// (its record; the job holds the one called mask_excl) and the two point
// tests. The record itself is
// laue/geometry/excluded_regions_type.hpp (the instrument reader fills it too).
#ifndef PEAKS_EXCLUDED_REGIONS_HPP
#define PEAKS_EXCLUDED_REGIONS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "laue/geometry/excluded_regions_type.hpp"
#include "peaks/image_view.hpp"
#include "vorx/text_math/shared_vector.hpp"

namespace tessaryne {

// Exclusion mask of one image, 1 on excluded pixels, laid out as the images
// of the stack are (column by column, the row index fastest). Copies share
// the pixels until one of them is rebuilt or written (the job is copied
// before every command; a detector's mask is 8 MB).
struct excl_mask_type {
  bool exists = false;  // set_mask_excl has run
  int32_t rows = 0;
  int32_t cols = 0;
  vorx::shared_vector<uint8_t> v;

  // Pixel (i, j) from 1; the caller keeps it inside the image.
  bool operator()(int32_t i, int32_t j) const {
    return v[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(j - 1)] != 0;
  }
  bool inside(int32_t i, int32_t j) const { return i >= 1 && i <= rows && j >= 1 && j <= cols; }
  // The view the peak searches take; empty before the first build.
  cexcl_u8 view() const { return exists ? cexcl_u8(v.data(), rows, cols) : cexcl_u8(); }
};

// Reads the regions of a job or instrument file (any other line is ignored)
// and echoes them on the unit (standard output when absent). ok becomes true
// when the end of the file is reached; a bad count or region line stops the
// read with its message on standard output and ok false, and in notes, when
// given, for the user.
void read_excluded_regions(std::string_view filename, excluded_regions_type& exclr, bool& ok,
                           std::optional<int32_t> unit = std::nullopt, std::vector<std::string>* notes = nullptr);

// The EXCL_RECT / EXCL_CIRC block as lines, inverse-mask numbers included,
// so that reading it back gives the same regions; written at the unit's
// position by write_excluded_regions.
std::vector<std::string> excluded_regions_lines(const excluded_regions_type& exclr);
void write_excluded_regions(const excluded_regions_type& exclr, int32_t unit);

// Builds mask_excl anew with the shape of the image (normally image 1 of the
// stack): excluded are the pixels with a count of 1 or less, those of every
// region, and those outside the inverse-mask region (the circle when both an
// inverse circle and an inverse rectangle are set). Regions are clipped to
// the image; inverse numbers that name no region are ignored.
void set_mask_excl(const excluded_regions_type& exclr, cimage_i32 image, excl_mask_type& mask_excl);

// Pixel (i, j) is excluded: outside 1..imax, 1..jmax, else mask_excl when it
// exists (outside the mask counts as excluded), else a rectangle (circle)
// other than the inverse one covers it.
bool in_rect_excluded_region(int32_t i, int32_t j, const excluded_regions_type& exclr,
                             const excl_mask_type& mask_excl);
bool in_circ_excluded_region(int32_t i, int32_t j, const excluded_regions_type& exclr,
                             const excl_mask_type& mask_excl);

}  // namespace tessaryne

#endif

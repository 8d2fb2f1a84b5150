// peaks/peak_search.hpp: the observed-peak searches of one detector image and
// what turns their marks into peak lists: the threshold search, the slope
// search with its pixel slope test and the marking of peak surroundings, the
// peak lists rebuilt from the mask (with or without integration), the sort by
// intensity, the background under peaks, and the nodal-spot selection.
//
// Images are views of one plane of the image stack (image_view.hpp); rows are
// z, columns x, both from 1, and every pair is written (z, x). Windows are
// four reals (xmin, ymin, xmax, ymax): x counts columns, y rows.
#ifndef TESSARYNE_PEAKS_PEAK_SEARCH_HPP
#define TESSARYNE_PEAKS_PEAK_SEARCH_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "laue/geometry/excluded_regions_type.hpp"
#include "peaks/excluded_regions.hpp"
#include "peaks/image_view.hpp"
#include "peaks/peak_types.hpp"
#include "peaks/progress_reporter.hpp"
#include "peaks/work_memory.hpp"

namespace tessaryne {

// The six search parameters, fnd_param(1..6) at fnd_param[0..5]: minimum
// distance between peaks, minimum slope, peak 2D radius (slope search) or
// area in pixels^2 (threshold search), factor of the integration radius,
// cut-off, block size.
using fnd_params = std::span<const int32_t, 6>;

// Radius of the integration disk, in pixels, when no caller gives one.
inline constexpr int32_t integration_radius_default = 10;
// Background factor of the integration sigma.
inline constexpr int32_t background_factor_default = 5;
// Pixels around the marks of a peak that the background under peaks neither
// draws on nor keeps: the ring just outside an integration disk still holds
// the spot's flanks.
inline constexpr int32_t background_margin_default = 2;
// Capacity of the threshold search's working list: the seed that would be
// the 15000th ends the scan.
inline constexpr int32_t max_threshold_peaks = 15000;

// ---------------------------------------------------------------------------
// Threshold search
// ---------------------------------------------------------------------------

// Finds the spots of the whole image as regions above the block threshold
// background + fnd_param(5) sqrt(background), over blocks of fnd_param(6)
// pixels; keeps regions of fnd_param(3) pixels or more, drops peaks on
// excluded pixels, peaks weaker than 1 and the weaker of two peaks closer
// than fnd_param(1); the list comes out by decreasing intensity. Rewrites the
// whole mask. mask_excl is non-zero on excluded pixels (an empty view
// excludes nothing). Progress goes to the sub-texts and the bar only. The
// work record's tables serve the next call (work_memory.hpp).
//
// The background of a block leaves out the counts of spots (those more than
// five counting sigmas above its mean, round after round), and a region
// that reaches the image's outer rows or columns is kept, cut by the edge:
// the result names those peaks.
struct threshold_found {
  // Numbers (from 1) in the final list of the peaks whose regions reach the
  // image's outer rows or columns: their centres lean inwards and their
  // intensities are short by what lies beyond the edge.
  std::vector<int32_t> edge_peaks;
};
threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, cexcl_u8 mask_excl,
                                    peak_list_type& peak_list, threshold_work& work,
                                    progress_reporter* progress = nullptr);
threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, cexcl_u8 mask_excl,
                                    peak_list_type& peak_list, progress_reporter* progress = nullptr);
// The same with the job's exclusion mask mask_excl (excluded_regions.hpp),
// which must have been built for this image size; the record itself is not
// read. Before the first build nothing but zero counts is left out.
threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask,
                                    const excluded_regions_type& exclr, const excl_mask_type& mask_excl,
                                    peak_list_type& peak_list, threshold_work& work,
                                    progress_reporter* progress = nullptr);

// The kernels a work record's searches run: threshold_search_kernels.hpp.

// The background of rows z0..z1 and columns x0..x1 of an image (from 1) as
// the threshold search takes a block's: the mean of its counts without
// those more than five counting sigmas above it, round after round; the
// plain mean when none stands so high. `counts` is room for a copy of the
// block, kept from call to call.
float clipped_block_background(cimage_i32 image, int32_t z0, int32_t z1, int32_t x0, int32_t x1,
                               std::vector<int32_t>& counts);

// Ellipse of a region from its moment matrix m = [[Sxx, Szx], [Szx, Szz]]
// (sigma_ellipse) or from the matrix of its quadratic form m^-1 / 2
// (itens_ellipse): semi-axes sqrt(2 lambda) and the angle of the major axis
// from the x axis towards z, degrees in (-90, 90]; a circle has angle 0. A
// direction without spread has semi-axis 0.
using mat2f = std::array<std::array<float, 2>, 2>;
void sigma_ellipse(const mat2f& m, float& lmax, float& lmin, float& angle);
void itens_ellipse(const mat2f& q, float& lmax, float& lmin, float& angle);

// a = trunc(x) when x > a, b = trunc(y) when y < b, c = trunc(z) when z < c.
void check_limits(int32_t& a, int32_t& b, int32_t& c, float x, float y, float z);

// ---------------------------------------------------------------------------
// Slope search
// ---------------------------------------------------------------------------

// Steep pixels (value above 5, not excluded, passing slope_check) of the
// window that are also the brightest of the (2 fnd_param(1) + 1)^2 square
// around them (ties go to the greater row, then the greater column; the
// image's outer rows and columns are never compared) become mask value 1
// and the list's entries, column by column.
//
// excluded is non-zero on excluded pixels (the image's shape). Returns false
// when the user stopped the search: then the list is empty and the mask is
// exactly as it was, so no earlier or hand-picked peak is lost; the caller
// should end its whole run. The window's old marks are replaced only when the
// search completes.
bool peak_find(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
               cexcl_u8 excluded, fnd_params fnd_param, peak_list_type& peak_list, slope_work& work,
               progress_reporter* progress = nullptr);
bool peak_find(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
               cexcl_u8 excluded, fnd_params fnd_param, peak_list_type& peak_list,
               progress_reporter* progress = nullptr);
// The same with the exclusion of the regions record and the mask built from
// it: a pixel is excluded when in_rect_excluded_region or
// in_circ_excluded_region says so (row first).
bool peak_find(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
               const excluded_regions_type& exclr, const excl_mask_type& mask_excl, fnd_params fnd_param,
               peak_list_type& peak_list, slope_work& work, progress_reporter* progress = nullptr);

// The slope test of the pixel at column x, row z (x first): going out ring by
// ring up to fnd_param(3) rings, each ring's mean (pixels strictly inside the
// window only) must fall below the previous one by more than fnd_param(2). A
// ring with no pixel inside the window ends the test as not steep.
void slope_check(int32_t x, int32_t z, float xmin, float ymin, float xmax, float ymax, cimage_i32 image,
                 fnd_params fnd_param, bool& steep);

// Marks the surroundings of the peaks (1, 2, 5) of the window: the empty
// pixels of the integration disk of the given radius become 4, and those of
// them that are steep themselves become 3. Old marks 3 and 4 of the window are
// cleared first.
void mask_trt_side_peak(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
                        fnd_params fnd_param, int32_t integration_radius, slope_work& work);
void mask_trt_side_peak(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
                        fnd_params fnd_param, int32_t integration_radius);

// The integer pixels of a window (xmin, ymin, xmax, ymax): columns
// nint(xmin)..nint(xmax), rows nint(ymin)..nint(ymax), clipped to the image.
struct pixel_window {
  int32_t x1, x2, z1, z2;
  bool empty() const { return x1 > x2 || z1 > z2; }
};
pixel_window window_pixels(float xmin, float ymin, float xmax, float ymax, int32_t nrow, int32_t ncol);

// What the window of an image shows: the median count, and the median
// Gaussian sigma of its brightest spots (up to 30, 15 px apart, eight
// counting sigmas above the median), 0 when fewer than three could be
// measured.
struct spot_estimate {
  float background = 0.0f;
  float sigma = 0.0f;  // pixels
  int32_t spots = 0;   // spots measured
};
spot_estimate estimate_spots(cimage_i32 image, const pixel_window& window);

// The parameters a slope search (and the integration after it) uses on an
// image: those requested, with the peak 2D radius held to twice the spot
// sigma seen (beyond a spot's flank the rings see only background, which
// does not fall, and rings that reach the next spot rise) and the minimum
// slope raised to the least at which the rings of a flat Poisson
// background of the level seen let through about one pixel in a million
// (below it the background's own noise passes the test).
struct slope_parameters {
  std::array<int32_t, 6> fnd{};
  spot_estimate seen;
  bool radius_held = false;
  bool slope_raised = false;
};
slope_parameters slope_search_parameters(fnd_params requested, const spot_estimate& seen);
// "radius 4 (held), slope 8 used: background 50, spots of 2.0 px".
std::string describe(const slope_parameters& p);

// ---------------------------------------------------------------------------
// Peak lists from the mask, integration, sorting, background under peaks// ---------------------------------------------------------------------------
// Peak lists from the mask, integration, sorting, background under peaks
// ---------------------------------------------------------------------------

// What cut_peak was given. The integration over the background it made
// reads it to know which source counts, with which weights, the background
// of each disk rests on, and so its spread.
struct background_recipe {
  cimage_i32 source;  // the image the background was made from, and integrated
  cmask_i8 mask;      // the marks as cut_peak read them, before its margins
  float xlo = 0, zlo = 0, xhi = 0, zhi = 0;  // the window
  int32_t half_width = 5;
  int32_t margin = background_margin_default;
};

// What an integration may know beyond the two images.
struct integration_options {
  // How the background was made; without it the sigma takes f times as many
  // background pixels as the disk's radius suggests.
  const background_recipe* recipe = nullptr;
  // The count at which the detector saturates (65535 on 16-bit images);
  // unknown, nothing is flagged.
  std::optional<int32_t> full_scale;
};

// What an integration over a background could not measure.
struct integration_found {
  // Peaks whose disk holds a pixel that the background under peaks left at
  // its own count: a flagged pixel of the window from which no direction
  // reaches an unflagged one with a local mean, as where disks and their
  // margins flag whole rows and columns of the image. The disk would take
  // the spot for its own background; the peak is not measured (intensity
  // 0, sigma -1). Only a background whose recipe is known can tell.
  int32_t no_background = 0;
};

// One entry per mask value 1, 2 or 5, row by row, sorted by decreasing
// intensity. Without a background the intensity is the image value; with one
// every peak is integrated over the disk of the given radius. A peak whose
// pixel (or, integrated, any pixel of its disk) is at full scale is flagged
// saturated.
integration_found arrange_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& peak_list,
                                   int32_t integration_radius, std::optional<cimage_i32> background,
                                   integration_work& work, const integration_options& options = {});
integration_found arrange_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& peak_list,
                                   int32_t integration_radius, std::optional<cimage_i32> background = std::nullopt,
                                   const integration_options& options = {});

// Sum of image - background over the pixels of the disk of radius R around
// peak.pos, and its sigma: from the making of the background when the
// options give its recipe (the source must be this image), else with f
// times as many background pixels as the disk's radius suggests. Writes
// intensity, sigma and saturated only. The mask is not read. A disk without
// pixels gives 0 and 0; one that the recipe shows to rest on its own
// counts in part gives 0 and -1 (integration_found).
void integrated_intensity(cimage_i32 image, cmask_i8 mask, cimage_i32 background, peak_type& peak,
                          int32_t radius = integration_radius_default,
                          int32_t factor = background_factor_default, const integration_options& options = {});
// Every peak of the list integrated as by integrated_intensity, in one pass
// over the images.
integration_found integrate_peaks(cimage_i32 image, cimage_i32 background, std::span<peak_type> peaks,
                                  int32_t radius, int32_t factor = background_factor_default,
                                  const integration_options& options = {});
// The same with the caller's work record, whose tables (the spread's among
// them) a later call on an image of the same size finds ready.
integration_found integrate_peaks(cimage_i32 image, cimage_i32 background, std::span<peak_type> peaks,
                                  int32_t radius, int32_t factor, const integration_options& options,
                                  integration_work& work);
// Flags saturated the peaks with a pixel at or above full_scale within the
// radius of their position (a square of half-width radius), leaving the
// others as they were.
void flag_saturated_peaks(cimage_i32 image, int32_t full_scale, std::span<peak_type> peaks, int32_t radius);

// peaks[0 .. n-1] by decreasing intensity in the order of the exchange sort
// (for i, for j > i: exchange when intensity(j) > intensity(i)), which is
// not stable: equal intensities come out as those exchanges leave them.
void sort_peaklist(std::span<peak_type> peaks, int32_t n);
// The same order for any values, in O(n log n): entry i of the sorted list is
// v[from[i]]. Entries that are NaN keep their places, as the exchanges leave
// them.
std::vector<int32_t> exchange_sort_order(std::span<const float> v);

// Background under peaks: destination = source, then every flagged pixel
// (mask != 0) of the window takes the mean of the local means around the
// nearest unflagged pixel up, down, left and right, and four smoothing passes
// follow. A local mean takes the unflagged pixels of the square of
// half-width h (inside the image's border) only. Pixels within `margin`
// (rows and columns) of a peak's mark (a positive mask value) count as
// flagged too; the marks -1 grow no margin.
void cut_peak(float xlo, float zlo, float xhi, float zhi, cimage_i32 source, cmask_i8 mask, image_i32 destination,
              int32_t half_width = 5, int32_t margin = background_margin_default);

// With the working memory of the background (work_memory.hpp), which a
// caller that treats several images of one size keeps, so that the tens of
// megabytes of the smoothing's copy are set up once rather than for every
// image.
void cut_peak(float xlo, float zlo, float xhi, float zhi, cimage_i32 source, cmask_i8 mask, image_i32 destination,
              int32_t half_width, int32_t margin, background_work& work);

// The same with the inputs of a recipe, which the integration then reads.
void cut_peak(const background_recipe& how, image_i32 destination, background_work& work);

// nint of the mean over rows z-n..z+n, columns x-n..x+n of the pixels
// strictly inside the image's border; a square without such a pixel gives 0.
void cuad_average(cimage_i32 image, int32_t z, int32_t x, int32_t n, int32_t& result);

// Two lists at once: the pixels marked 1 (column by column) and those marked
// 2 (row by row), each sorted by decreasing intensity.
void arrange_double_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& first, peak_list_type& second);

// ---------------------------------------------------------------------------
// Nodal-spot selection
// ---------------------------------------------------------------------------

// Chooses n candidate nodal spots among the peaks (1, 2) of the window and
// marks them 2: option 1 brightest then loneliest, 2 loneliest then
// brightest, 3 only brightest, 4 only loneliest.
void point_nodals(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask, int32_t n,
                  int32_t option);
// The n brightest peaks of mask_in (value, or value less the mean of the ring
// at distance half_width without its corners), marked 2 in mask_out.
void find_max_nodals(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, cmask_i8 mask_in,
                     mask_i8 mask_out, int32_t n, std::optional<int32_t> half_width = std::nullopt);
// The n loneliest peaks of mask_in (the Chebyshev distance to the nearest
// other peak, neighbours taken from mask_out when neighbours_in_output),
// marked 2 in mask_out.
void find_lone_nodals(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, cmask_i8 mask_in,
                      mask_i8 mask_out, int32_t n, bool neighbours_in_output);

}  // namespace tessaryne

#endif

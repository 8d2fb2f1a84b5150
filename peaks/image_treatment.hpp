// peaks/image_treatment.hpp: operations on whole detector images and small
// display helpers: bright-spot removal, block binning, the intensity-to-colour
// map and the contrast curve, column shift, flips and intensity inversion,
// several flat detectors resampled into one cylindrical image, and the raw
// save of an image area.
#ifndef TESSARYNE_PEAKS_IMAGE_TREATMENT_HPP
#define TESSARYNE_PEAKS_IMAGE_TREATMENT_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "peaks/image_view.hpp"
#include "peaks/progress_reporter.hpp"
#include "vorx/text_math/whole_file.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// Bright-spot removal
// ---------------------------------------------------------------------------

// Replaces, in place, every bright point by the median of its neighbourhood,
// then writes the count to standard output. A bright point stands above its
// 50 x 50 block's threshold and above (1 + p/100) times the median of the
// square of side 2 (K div 2) + 1 centred on it (K x K for an odd K), and no
// spot's profile explains it: the core and flanks of a spot of sigma 1.5 px
// or more keep their counts, a hot pixel or a cluster of them goes. Pixels
// of the last partial blocks take the threshold and the background of the
// nearest whole block; an image smaller than one block has no threshold
// test. K < 1 changes nothing.
void noise_out(int32_t kernel, int32_t percent, image_i32 image, progress_reporter* progress = nullptr);

// The older variant on a window: specks whose falling slope profile lasts 1
// to n_rings rings are widened by one pixel and filled by inverse-distance
// interpolation from the nearest unmarked pixels of the window.
void noise_out_old(float xmin, float ymin, float xmax, float ymax, int32_t n_rings, int32_t slope, image_i32 image,
                   progress_reporter* progress = nullptr);

// ---------------------------------------------------------------------------
// Block binning
// ---------------------------------------------------------------------------

// output(p, q) = sum of the (2 (n/2) + 1)^2 square centred on row
// (n+1)/2 + (p-1) n, column (n+1)/2 + (q-1) n, divided by n^2, for
// p <= (nrow + n - 2((n+1)/2)) / n and likewise q. The output view must hold
// that many rows and columns (what does not fit is not written). Pixels of an
// even n's square that fall before the image are left out of the sum.
void binning_matrix_i(cimage_i32 input, int32_t n, image_i32 output);
void binning_matrix_r(cimage_f32 input, int32_t n, image_f32 output);
// The output size for an input of nrow x ncol.
void binning_size(int32_t nrow, int32_t ncol, int32_t n, int32_t& mrow, int32_t& mcol);

// ---------------------------------------------------------------------------
// Colour map and curve points
// ---------------------------------------------------------------------------

// Labels of the ten colour themes, codes 1..10 at [0..9].
extern const char* const colour_theme_labels[10];

// Colour of a display level 0..1 under theme code 1..10 (6..10 inverted);
// any other code is code 5. A level that is not a number gives white.
void red_green_blue(float level, int32_t& red, int32_t& green, int32_t& blue, int32_t code);

// 21 points of the quadratic Bezier curve from the start point to the end
// point pulled towards the control point (which comes first).
void calc_curv_points(float control_x, float control_y, float start_x, float start_y, float end_x, float end_y,
                      std::vector<float>& x, std::vector<float>& y);

// ---------------------------------------------------------------------------
// Column shift, flip, inversion
// ---------------------------------------------------------------------------

// Circular shift: column j takes source column j + s (wrapped once, then
// clamped to 1..ncol).
void offset_mov(image_i32 image, int32_t shift);
// Reverses the rows (vertical flip) and/or the columns (horizontal flip).
void flip_2d(image_i32 image, bool rows, bool columns);
// Every pixel becomes max - pixel.
void invert_intensities_2d(image_i32 image);

// ---------------------------------------------------------------------------
// Flat detectors of an octagon into one cylindrical image
// ---------------------------------------------------------------------------

// Resamples, in place, an image of ndet flat detectors side by side (faces of
// a regular octagon) into the image a cylinder of the same circumference
// would record; pixels no detector pixel reaches become -1. keep_complete
// scales the rows so that the whole flat height stays inside. Returns false
// (image untouched) for ndet < 1.
bool fenwold_to_cylindr(image_i32 image, int32_t ndet, bool keep_complete = false);

// An image that the older octagon operations may replace by one of another
// size: column-major, rows fastest.
struct resizable_image {
  std::vector<int32_t> data;
  int32_t nrow = 0;
  int32_t ncol = 0;
  image_i32 view() { return image_i32(data.data(), nrow, ncol); }
};

void init_octagon_to_cylinder(double a, double c, int32_t nzo, int32_t nxo, int32_t ncz, int32_t ncx, double b,
                              double d, std::vector<int32_t>& row_table, std::vector<int32_t>& col_table);
void soctagon_to_cylinder(resizable_image& image, int32_t ncz, int32_t ncx, const std::vector<int32_t>& row_table,
                          const std::vector<int32_t>& col_table);
void octagon_to_cylinder(double a, double c, resizable_image& image, int32_t ncz, int32_t ncx, double b, double d);

// ---------------------------------------------------------------------------
// Raw save of an image area
// ---------------------------------------------------------------------------

// Writes columns x1..x2, rows z1..z2 (brought into the image) as a raw .bin
// file: rows and columns as two 32-bit integers, then the pixels as unsigned
// 16-bit counts column by column, all little-endian. Counts outside 0..65535
// are clipped to that range and their number reported. The file is written
// whole or not at all (an older one stays); the status, with a console
// message, says why not.
vorx::file_write_status save_zoomed_img(int32_t x1, int32_t x2, int32_t z1, int32_t z2, cimage_i32 image,
                                        std::string_view filename);

}  // namespace tessaryne

#endif

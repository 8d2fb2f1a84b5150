// laue/geometry/laue_image.hpp: spots as pictures. The two-dimensional
// spot-shape functions, the sample model with the ellipse of a spot on the
// detector, the calculated Laue image of a reflection list and the background
// under the spots of a measured image.
//
// Images are np_v rows (z) by np_h columns (x) of the instrument, stored
// column-major with the row fastest, as the image stack keeps them; pixel
// (r, c), both from 1, stands for the centre-referenced detector point
// x_min + (c - 1) dx, z_min + (r - 1) dz, dx = (x_max - x_min)/(np_h - 1),
// dz = (z_max - z_min)/(np_v - 1). A spot at (x, z) mm is drawn at its
// centre-referenced position (x + shift_x, z + shift_z), the frame of the
// limits.
#ifndef LAUE_GEOMETRY_LAUE_IMAGE_HPP
#define LAUE_GEOMETRY_LAUE_IMAGE_HPP

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/orientation_frames.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace tessaryne {

// ---------------------------------------------------------------------------
// Spot-shape functions (degrees, mm; point and centre are (x, z))
// ---------------------------------------------------------------------------

// Correlated Gaussian of widths s1, s2 and covariance s3; 0 when
// s1 s2 - s3^2 is below 1e-8 in size.
float gaussian_2d(const std::array<float, 2>& point, const std::array<float, 2>& centre,
                  const std::array<float, 3>& shape);
// Elliptical Gaussian whose value on the ellipse of half-axes A, B rotated by
// theta (degrees) is the centre value over t: shape = (A, B, theta, t); 0
// when ln t / (pi A B) is below 1e-8.
float gaussian_2da(const std::array<float, 2>& point, const std::array<float, 2>& centre,
                   const std::array<float, 4>& shape);
// Peak with its own exponents along two axes turned to the spot's azimuth,
// widths changing linearly across the spot; p holds p1 .. p13.
float ren_moffat(float x, float z, const std::array<float, 13>& p);

// A matrix of flags, n1 x n2, element (i, j) from 1, column-major.
struct logical_matrix {
  int32_t n1 = 0, n2 = 0;
  std::vector<uint8_t> cells;

  logical_matrix() = default;
  logical_matrix(int32_t rows, int32_t cols)
      : n1(rows), n2(cols), cells(static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(std::max(cols, 0))) {}
  bool operator()(int32_t i, int32_t j) const { return cells[index(i, j)] != 0; }
  void set(int32_t i, int32_t j, bool v) { cells[index(i, j)] = v ? 1 : 0; }
  std::size_t index(int32_t i, int32_t j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(n1) * static_cast<std::size_t>(j - 1);
  }
};

// Marks in the caller's matrix the cells (nint(s_theta/step),
// nint(s_phi/step)) of the list's reflections, the angles moved by the two
// offsets when both are given; s_theta >= 180 folds to 360 - s_theta and
// s_phi >= 360 wraps by 360. Cells outside the matrix are not marked.
void set_angular_matrix(const laue_ref_list_type& list, float step, logical_matrix& matrix,
                        std::optional<float> offset1 = std::nullopt, std::optional<float> offset2 = std::nullopt);

// ---------------------------------------------------------------------------
// Sample and spot ellipses
// ---------------------------------------------------------------------------

// The sample of the simulation, with its initial values.
struct laue_sample_type {
  std::string shape = "Sphere";  // 12; only "sphere" in any case matters
  std::array<float, 3> size{1.0f, 1.0f, 4.0f};  // mm; a sphere's diameter first
  std::array<float, 3> mosaic{0.4f, 0.4f, 0.4f};
  std::array<float, 2> divergence{0.2f, 0.2f};  // degrees, horizontal then vertical
  std::array<float, 3> angles{};                // degrees, to the zeroed motors
  vorx::mat3f half_axes{};                      // column j: rotated half-size of direction j, mm
};

// half_axes column j = Rx(a1) Ry(a2) Rz(a3) (size_j / 2 e_j).
void set_sample(laue_sample_type& sample);

// The spot ellipse (a, b mm, theta degrees from x towards z of the axis a):
// sphere from its diameter and the divergence; any other shape from the 45
// spot positions of the sample's centre and half-axis ends, the sample
// turned by the whole goniometer setting of the image (spindle, chi and
// phi), each widened by the divergence.
void calc_ellipse_params(const laue_diffractometer_type& ldiff, const laue_sample_type& sample,
                         const goniometer_setting& at, const laue_ref_type& ref, std::array<float, 3>& ellipse);

// ---------------------------------------------------------------------------
// Calculated image and background
// ---------------------------------------------------------------------------

template <class T>
struct laue_image_array {
  int32_t nrow = 0, ncol = 0;
  std::vector<T> pixels;  // column-major, row fastest

  T& operator()(int32_t r, int32_t c) { return pixels[index(r, c)]; }
  const T& operator()(int32_t r, int32_t c) const { return pixels[index(r, c)]; }
  std::size_t index(int32_t r, int32_t c) const {
    return static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(nrow) * static_cast<std::size_t>(c - 1);
  }
};

// Every spot of the list as an elliptical profile (falling to a tenth of its
// peak on the ellipse, normalised over its box of half-size 4 max(a, b)) times
// int_calc, on a flat level of 11, then the whole scaled so that its largest
// pixel is 65000. A spot without an ellipse (a zero semi-axis) or with no
// weight in its box adds nothing; an image with no positive pixel is not
// scaled; an instrument with a single pixel row or column gets no spots.
// The sample is turned by the whole goniometer setting of the image
// (spindle, chi and phi), as its reflection list was made.
void calc_laue_image(const laue_diffractometer_type& ldiff, const laue_ref_list_type& list,
                     const goniometer_setting& at, const laue_sample_type& sample, laue_image_array<float>& image);

// Background under the spots of a measured image (np_v x np_h counts,
// column-major; mask -1 on pixels to leave alone): the pixels within radius
// (pixels, along x) of each spot are bridged by straight lines along z and
// along x, and the two bridgings averaged. A spot with an excluded pixel
// within twice the radius is left as measured. Arrays smaller than the
// instrument's image give an empty result.
void calc_laue_background(const laue_diffractometer_type& ldiff, const laue_ref_list_type& list, int32_t radius,
                          std::span<const int32_t> image, std::span<const int8_t> mask,
                          laue_image_array<int32_t>& background);

}  // namespace tessaryne

#endif

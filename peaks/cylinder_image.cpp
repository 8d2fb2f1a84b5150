// peaks/cylinder_image.cpp: images of flat detectors standing as faces of a
// regular octagon, resampled into the image of a cylinder around the same
// axis. Every detector pixel is projected from the sample onto the cylinder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "peaks/image_treatment.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// 16 tan(pi/8) and 1.055 as single-precision constants.
constexpr float sixteen_tan_pi8 = 6.6274166f;
constexpr double keep_complete_scale = static_cast<double>(1.055f);

// The clamp comes before the cast because converting a double beyond the int64_t range (about
// 9.2e18) is undefined.
inline int64_t trunc_to(double v) { return static_cast<int64_t>(std::trunc(std::clamp(v, -4.0e18, 4.0e18))); }
inline int64_t nint_to(double v) { return static_cast<int64_t>(std::round(std::clamp(v, -4.0e18, 4.0e18))); }

// Geometry shared by the older octagon operations.
struct octagon_geometry {
  double h, l, wc, vr, f;
  int32_t m;
  // Lengths across the faces are in octagon columns: h is half a face and l = h / tan(pi/8) the
  // distance from the axis to a face. wc is the cylinder's radius in its own columns and m its
  // columns per face, so ncx must be at least 8 or column() divides by zero.
  octagon_geometry(double a, double b, double c, double d, int32_t nzo, int32_t nxo, int32_t ncz, int32_t ncx) {
    h = (nxo - 1) / 16.0;
    l = h / 0.41421356237309503;
    wc = (ncx - 1) / (2.0 * vorx::pi);
    m = ncx / 8;
    vr = (b / a) * (nxo - 1) / (nzo - 1);
    f = c * (ncz - 1) / (2.0 * d);
  }
  // Octagon column (from 1) of cylinder column j (from 0), with G.
  int64_t column(int32_t j, double& g) const {
    // Faces count 1, 3, 5, ..., which puts the centre of a face at h * face in columns and at face
    // * pi/8 in angle. For nxo = 1281, h is 80, and j = 0 lies pi/8 before the first centre: e =
    // 80 - 80 = 0, octagon column 1.
    const int32_t face = 2 * (j / m) + 1;
    const double xf = h * face;
    const double e = std::tan(j / wc - face * 0.39269908169872414) * l + xf;
    const int64_t fcol = nint_to(e);
    // The distance from the axis is taken to the rounded column, the one that is read, and not to
    // e.
    g = std::sqrt((fcol - xf) * (fcol - xf) + l * l) / vr;
    return fcol + 1;
  }
  // At i = f the result is the middle row whatever g is; away from it the offset grows in
  // proportion to g.
  int64_t row(int32_t i, int32_t nzo, double g) const { return nint_to(((nzo - 1) - (1.0 - i / f) * g) * 0.5) + 1; }
};

// The steps the two older operations share before the mapping; false when
// there is no image.
bool prepare_octagon(resizable_image& image) {
  if (image.data.empty() || image.nrow <= 0 || image.ncol <= 0) {
    std::puts("=> Error: the provided image is not allocated!");
    return false;
  }
  image_i32 v = image.view();
  // Blanks the first 3 and last 4 rows and columns in the caller's image itself: of 100 rows, 1 to
  // 3 and 97 to 100.
  for (int32_t x = 1; x <= v.ncol; ++x)
    for (int32_t z = 1; z <= v.nrow; ++z)
      if (z <= 3 || z > v.nrow - 4 || x <= 3 || x > v.ncol - 4) v(z, x) = 0;
  return true;
}

}  // namespace

// Projects forwards, from each detector pixel to its place on the cylinder, and writes the result
// back over the image at the same size. An empty image counts as success.
bool fenwold_to_cylindr(image_i32 image, int32_t ndet, bool keep_complete) {
  if (ndet < 1) {
    std::puts("=> Error: the number of detectors must be 1 or more");
    return false;
  }
  std::puts(("=> Number of detectors: " + vorx::write_i(ndet, 4)).c_str());
  if (image.empty()) return true;
  const int32_t nz = image.nrow, nx = image.ncol;
  const float w = static_cast<float>(nx) / static_cast<float>(ndet);
  const float eight_over = 8.0f / static_cast<float>(ndet);
  // Both radii are in columns: r from the axis to a flat face, rc that of a cylinder 8 detector
  // widths around. With 800 columns and 8 detectors, w = 100, r = 120.7 and rc = 127.3.
  const double r = static_cast<double>((static_cast<float>(nx) / sixteen_tan_pi8) * eight_over);
  const double rc = nx / vorx::two_pi * static_cast<double>(eight_over);
  const int32_t z0 = nz / 2;
  // Pixels that no detector pixel reaches keep -1. The separate buffer also keeps the sources
  // unchanged while they are still being read.
  std::vector<int32_t> out(image.size(), -1);
  const image_i32 res(out.data(), nz, nx);
  for (int32_t j = 1; j <= nx; ++j) {
    const int64_t k = trunc_to(static_cast<double>(j) / static_cast<double>(w));
    const double xc = static_cast<double>(static_cast<float>(k) + 0.5f) * static_cast<double>(w);
    const double u = j - xc;
    // The angle from the face centre times rc is the arc length in columns. In the example above j
    // = 1 has u = -49 and comes to 0.9, truncated to 0, which wraps round to column 800.
    int64_t jj = trunc_to(std::atan(u / r) * rc + xc);
    if (jj <= 0) jj += nx;
    else if (jj > nx) jj -= nx;
    // A column still off the image after one turn has nowhere to go.
    if (jj < 1 || jj > nx) continue;
    const double q = rc / std::sqrt(u * u + r * r);
    const int32_t* src = image.col(j);
    for (int32_t i = 1; i <= nz; ++i) {
      const double zz = (i - z0) * q;
      // With 400 rows and q = 1.0548, row 400 would go to 410 and be dropped; scaled down it lands
      // on 399.
      const int64_t ii = keep_complete ? trunc_to(zz / keep_complete_scale + z0) : trunc_to(zz + z0);
      if (ii < 1 || ii > nz) continue;
      const int32_t zi = static_cast<int32_t>(ii), xj = static_cast<int32_t>(jj);
      if (ii < nz && jj < nx && i < nz && j < nx) {
        // The mean of a 2 x 2 block is written to a 2 x 2 block, which covers gaps where the
        // projection stretches; later pixels overwrite earlier ones. The 64-bit sum cannot
        // overflow.
        const int64_t s = static_cast<int64_t>(src[i - 1]) + src[i] + image(i, j + 1) + image(i + 1, j + 1);
        const int32_t mean = static_cast<int32_t>(s / 4);
        res(zi, xj) = mean;
        res(zi + 1, xj) = mean;
        res(zi, xj + 1) = mean;
        res(zi + 1, xj + 1) = mean;
      } else {
        res(zi, xj) = src[i - 1];
      }
    }
  }
  std::copy(out.begin(), out.end(), image.data);
  return true;
}

// Works out the look-ups once for soctagon_to_cylinder. Indices are cylinder positions from 0,
// values octagon positions from 1, so an entry left at 0 is skipped there.
void init_octagon_to_cylinder(double a, double c, int32_t nzo, int32_t nxo, int32_t ncz, int32_t ncx, double b,
                              double d, std::vector<int32_t>& row_table, std::vector<int32_t>& col_table) {
  row_table.assign(static_cast<std::size_t>(std::max(ncz, 0)), 0);
  col_table.assign(static_cast<std::size_t>(std::max(ncx, 0)), 0);
  // Fewer than 8 cylinder columns have no face width.
  if (ncx < 8 || ncz < 1) return;
  const octagon_geometry geo(a, b, c, d, nzo, nxo, ncz, ncx);
  for (int32_t j = 0; j < ncx; ++j) {
    double g = 0;
    const int64_t col = geo.column(j, g);
    col_table[j] = static_cast<int32_t>(std::clamp<int64_t>(col, INT32_MIN, INT32_MAX));
    if (col < 1 || col > nxo) continue;
    for (int32_t i = 0; i < ncz; ++i)
      row_table[i] = static_cast<int32_t>(std::clamp<int64_t>(geo.row(i, nzo, g), INT32_MIN, INT32_MAX));
  }
}

// The tables must come from init_octagon_to_cylinder for the same sizes; cylinder pixels whose
// entry lies off the octagon image stay 0.
void soctagon_to_cylinder(resizable_image& image, int32_t ncz, int32_t ncx, const std::vector<int32_t>& row_table,
                          const std::vector<int32_t>& col_table) {
  if (!prepare_octagon(image)) return;
  if (ncz < 0 || ncx < 0) return;
  const image_i32 oct = image.view();
  std::vector<int32_t> cyl(static_cast<std::size_t>(ncz) * ncx, 0);
  const image_i32 out(cyl.data(), ncz, ncx);
  for (int32_t j = 1; j <= ncx && j <= static_cast<int32_t>(col_table.size()); ++j) {
    const int32_t oc = col_table[j - 1];
    if (oc < 1 || oc > oct.ncol) continue;
    for (int32_t i = 1; i <= ncz && i <= static_cast<int32_t>(row_table.size()); ++i) {
      const int32_t orow = row_table[i - 1];
      if (orow >= 1 && orow <= oct.nrow) out(i, j) = oct(orow, oc);
    }
  }
  // The view oct points into the old data, so the swap has to follow the last read, and the new
  // sizes must go with it.
  image.data.swap(cyl);
  image.nrow = ncz;
  image.ncol = ncx;
}

// Looks up backwards, one octagon pixel for each cylinder pixel, and computes the rows anew for
// each column instead of taking them from a table.
void octagon_to_cylinder(double a, double c, resizable_image& image, int32_t ncz, int32_t ncx, double b, double d) {
  if (!prepare_octagon(image)) return;
  if (ncz < 0 || ncx < 0) return;
  const image_i32 oct = image.view();
  const int32_t nzo = oct.nrow, nxo = oct.ncol;
  // Only for the message, which gives positions from 0. Among equal maxima the first in column
  // order wins; an image under 3 pixels in either direction has no interior and prints nothing.
  int32_t best = INT32_MIN, bz = 0, bx = 0;
  for (int32_t x = 2; x <= nxo - 1; ++x)
    for (int32_t z = 2; z <= nzo - 1; ++z)
      if (oct(z, x) > best) {
        best = oct(z, x);
        bz = z;
        bx = x;
      }
  if (bz > 0)
    std::puts(("=> Maximum of " + vorx::write_i(best, 6) + " counts at (" + vorx::write_i(bz - 1, 5) +
               vorx::write_i(bx - 1, 5) + ")")
                  .c_str());
  std::vector<int32_t> cyl(static_cast<std::size_t>(ncz) * ncx, 0);
  const image_i32 out(cyl.data(), ncz, ncx);
  // Below these sizes the geometry has no face width, and the image becomes zeros of the requested
  // size.
  if (ncx >= 8 && ncz >= 1) {
    const octagon_geometry geo(a, b, c, d, nzo, nxo, ncz, ncx);
    for (int32_t j = 0; j < ncx; ++j) {
      double g = 0;
      const int64_t col = geo.column(j, g);
      if (col < 1 || col > nxo) continue;
      for (int32_t i = 0; i < ncz; ++i) {
        const int64_t orow = geo.row(i, nzo, g);
        if (orow >= 1 && orow <= nzo) out(i + 1, j + 1) = oct(static_cast<int32_t>(orow), static_cast<int32_t>(col));
      }
    }
  }
  image.data.swap(cyl);
  image.nrow = ncz;
  image.ncol = ncx;
}

}  // namespace tessaryne

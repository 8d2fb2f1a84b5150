// view/model3d_build.cpp: the height data of the 3D view turned into the
// kit's model (one vertex per cell, quadrilateral facets, two axis rods with
// tick discs, tick labels and titles), its low-pass smoothing and the redraw.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kit/graphics.hpp"
#include "kit/model.hpp"
#include "kit/model3d.hpp"
#include "kit/opengl.hpp"
#include "view/model3d.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"

namespace tessaryne {

namespace {

// A tick value in F20.1, left-adjusted and trimmed.
std::string tick_text(float v) {
  std::string s = vorx::write_f(v, 20, 1);
  const std::size_t b = s.find_first_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b);
  return std::string(vorx::trim_right(s));
}

std::string trimmed(const std::string& s) { return std::string(vorx::trim_right(s)); }

// The step between the rows and columns the surface's facets join: the
// smallest that leaves no more facets than a quarter of the 3D window's
// pixels, which the surface seen whole never covers more than about once.
int32_t facet_step(int32_t nr, int32_t nc) {
  const auto w = kit::state().windows.find(iwin_gl);
  if (w == kit::state().windows.end()) return 1;
  const int64_t most = std::max<int64_t>(int64_t{w->second.width} * w->second.height / 4, 1);
  int32_t s = 1;
  while (int64_t{(nr - 2) / s + 1} * ((nc - 2) / s + 1) > most) ++s;
  return s;
}

// Rows 1, 1 + s, 1 + 2s, ... and always the last, n.
std::vector<int32_t> grid_lines(int32_t n, int32_t s) {
  std::vector<int32_t> at;
  for (int32_t i = 1; i < n; i += s) at.push_back(i);
  if (n >= 1) at.push_back(n);
  return at;
}

// A rod of length L along the local axis: radius 0.005 with discs of radius
// 0.025 and thickness 0.005 at both ends, the quarters and the middle.
void add_rod(float L) {
  const float h = L / 2.0f, q = L / 4.0f;
  const std::array<float, 20> pos{-h, -h, -h + 0.005f, -h + 0.005f, -q, -q, -q + 0.005f, -q + 0.005f, -0.0025f, -0.0025f,
                                  0.0025f, 0.0025f, q, q, q - 0.005f, q - 0.005f, h, h, h - 0.005f, h - 0.005f};
  const std::array<float, 20> rad{0.0f, 0.025f, 0.025f, 0.005f, 0.005f, 0.025f, 0.025f, 0.005f, 0.005f, 0.025f,
                                  0.025f, 0.005f, 0.005f, 0.025f, 0.025f, 0.005f, 0.005f, 0.025f, 0.025f, 0.0f};
  kit::W3dRevolve(rad, pos, 8);
}

template <class T>
void init_model3d_impl(const range3d_type& range, image_view<const T> matrix, bool& ok) {
  ok = false;
  const int32_t r1 = range.cell[0], r2 = range.cell[1], c1 = range.cell[2], c2 = range.cell[3];
  if (r1 < 1 || r2 > matrix.nrow || c1 < 1 || c2 > matrix.ncol) return;
  zdata.nr = std::max(0, r2 - r1 + 1);
  zdata.nc = std::max(0, c2 - c1 + 1);
  zdata.v.assign(static_cast<std::size_t>(zdata.nr) * static_cast<std::size_t>(zdata.nc), 0.0f);
  for (int32_t j = 1; j <= zdata.nc; ++j)
    for (int32_t i = 1; i <= zdata.nr; ++i) zdata(i, j) = static_cast<float>(matrix(r1 + i - 1, c1 + j - 1));
  x_min = range.lim[0];
  x_max = range.lim[1];
  y_min = range.lim[2];
  y_max = range.lim[3];
  ok = true;
}

}  // namespace

void init_model3d_i(const range3d_type& range, cimage_i32 matrix, bool& ok) { init_model3d_impl(range, matrix, ok); }
void init_model3d_r(const range3d_type& range, cimage_f32 matrix, bool& ok) { init_model3d_impl(range, matrix, ok); }

void smooth_convolution(std::span<float> line) {
  const std::size_t n = line.size();
  if (n < 5) return;
  // Each output takes the values before this pass: a sliding window of the
  // two originals already overwritten keeps the filter out of its own result.
  float a = line[0], b = line[1];
  for (std::size_t k = 2; k + 2 < n; ++k) {
    const float c = line[k];
    line[k] = (-3.0f * a + 12.0f * b + 17.0f * c + 12.0f * line[k + 1] - 3.0f * line[k + 2]) / 35.0f;
    a = b;
    b = c;
  }
}

void model3d_smooth() {
  const int32_t nr = zdata.nr, nc = zdata.nc;
  if (nr <= 0 || nc <= 0) return;
  for (int32_t j = 1; j <= nc; ++j) smooth_convolution(std::span<float>(&zdata(1, j), static_cast<std::size_t>(nr)));
  std::vector<float> row(static_cast<std::size_t>(nc));
  for (int32_t i = 1; i <= nr; ++i) {
    for (int32_t j = 1; j <= nc; ++j) row[static_cast<std::size_t>(j - 1)] = zdata(i, j);
    smooth_convolution(row);
    for (int32_t j = 1; j <= nc; ++j) zdata(i, j) = row[static_cast<std::size_t>(j - 1)];
  }
}

void model3d_buildmodel() {
  const int32_t nr = zdata.nr, nc = zdata.nc;
  const int32_t n = std::max(0, nr * nc);
  xx.assign(static_cast<std::size_t>(n), 0.0f);
  yy.assign(static_cast<std::size_t>(n), 0.0f);
  zz.assign(static_cast<std::size_t>(n), 0.0f);
  const float SX = 3.0f * xscale, SZ = 3.0f * zscale, HY = 2.5f * yscale, B = HY / 3.0f;
  // One row or one column, or a region of equal counts, has no step or no
  // height range: such a region is shown flat at the base rather than as
  // infinities the renderer cannot place.
  const float dx = nr > 1 ? SX / static_cast<float>(nr - 1) : 0.0f;
  const float dz = nc > 1 ? SZ / static_cast<float>(nc - 1) : 0.0f;
  float zmin = 0.0f, zmax = 0.0f;
  if (n > 0) {
    const auto [lo, hi] = std::minmax_element(zdata.v.begin(), zdata.v.end());
    zmin = *lo;
    zmax = *hi;
  }
  const float hf = zmax > zmin ? HY / (zmax - zmin) : 0.0f;
  for (int32_t j = 1; j <= nc; ++j)
    for (int32_t i = 1; i <= nr; ++i) {
      const std::size_t k = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nr) + static_cast<std::size_t>(i - 1);
      xx[k] = -SX / 2.0f + static_cast<float>(i - 1) * dx;
      zz[k] = -SZ / 2.0f + static_cast<float>(j - 1) * dz;
      yy[k] = (zdata(i, j) - zmin) * hf - B;
    }

  kit::W3dNew(3 * n, 9 * n, 30);
  kit::W3dVertices(xx, yy, zz);
  kit::IGrColourN(colorlines);
  kit::W3dMaterialN(1);
  // Every cell is a vertex, but the facets join every s-th row and column
  // (and the last ones) when the region has more cells than the window can
  // show: a surface of facets smaller than a pixel draws no finer, and its
  // hundreds of thousands of facets took most of a second on every redraw.
  const int32_t s = facet_step(nr, nc);
  const std::vector<int32_t> rows = grid_lines(nr, s), cols = grid_lines(nc, s);
  for (std::size_t b = 0; b + 1 < cols.size(); ++b)
    for (std::size_t a = 0; a + 1 < rows.size(); ++a) {
      const int32_t k = (cols[b] - 1) * nr + rows[a], k_row = rows[a + 1] - rows[a], k_col = (cols[b + 1] - cols[b]) * nr;
      const std::array<int32_t, 5> f{k, k + k_row, k + k_row + k_col, k + k_col, k};
      kit::W3dFacet(f);
    }

  // Rod along x, just in front of the surface at the base.
  kit::W3dMatrix(0);
  kit::W3dMaterialN(6);
  kit::W3dRotate(-90.0f, 3);
  kit::W3dTranslate(B, 0.0f, 0.55f * SZ);
  add_rod(SX);

  kit::W3dMaterialN(6);
  kit::W3dTextFont(102);
  kit::W3dTextOrientation(1);
  constexpr std::array<float, 5> fr{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (float f : fr) {
    kit::W3dMatrix(0);
    kit::W3dRotate(-90.0f, 1);
    kit::W3dScale(0.05f, 0.12f, 0.08f);
    kit::W3dTranslate((f - 0.5f) * SX / 0.05f, -0.625f * SZ / 0.12f, -B / 0.08f);
    const float v = f == 0.0f ? x_min : f == 1.0f ? x_max : x_min + f * (x_max - x_min);
    kit::W3dTextString(tick_text(v));
  }
  kit::W3dMatrix(0);
  kit::W3dRotate(-90.0f, 1);
  kit::W3dScale(0.08f, 0.15f, 0.1f);
  kit::W3dTranslate(0.0f, -0.7f * SZ / 0.15f, -B / 0.1f);
  kit::W3dTextString(trimmed(labelxspace));

  // Rod along z, left of the surface.
  kit::W3dMatrix(0);
  kit::W3dMaterialN(6);
  kit::W3dRotate(90.0f, 1);
  kit::W3dTranslate(-0.55f * SX, 0.0f, B);
  add_rod(SZ);

  kit::W3dMaterialN(6);
  kit::W3dTextFont(102);
  kit::W3dTextOrientation(2);
  const bool middles = !(nr < 5 || nc < 1);
  const float d = y_max - y_min;
  const std::array<float, 5> zv{y_max, y_min + 0.75f * d, y_min + 0.5f * d, y_min + 0.25f * d, y_min};
  constexpr std::array<float, 5> g{0.5f, 0.25f, 0.0f, -0.25f, -0.5f};
  for (std::size_t l = 0; l < 5; ++l) {
    kit::W3dMatrix(0);
    kit::W3dRotate(-90.0f, 1);
    kit::W3dScale(0.05f, 0.12f, 0.08f);
    kit::W3dTranslate(-1.12f * SX / (2.0f * 0.05f), -g[l] * SZ / 0.12f, -B / 0.08f);
    kit::W3dTextString(l == 0 || l == 4 || middles ? tick_text(zv[l]) : std::string());
  }
  kit::W3dTextFont(102);
  kit::W3dTextOrientation(1);
  kit::W3dMatrix(0);
  kit::W3dRotate(-90.0f, 1);
  kit::W3dRotate(-90.0f, 3);
  kit::W3dScale(0.08f, 0.15f, 0.1f);
  kit::W3dTranslate(0.0f, 0.0f, 0.0f);
  kit::W3dTranslate(0.0f, -0.7f * SX / 0.15f, -B / 0.1f);
  kit::W3dTextString(trimmed(ydatalabel));

  kit::W3dMaterial(1, color);
  kit::W3dMaterial(2, kit::WRGB(30, 212, 192));
  kit::W3dMaterial(3, kit::WRGB(192, 0, 0));
  kit::W3dMaterial(4, kit::WRGB(0, 192, 0));
  kit::W3dMaterial(5, kit::WRGB(0, 0, 192));
  kit::W3dMaterial(6, kit::WRGB(0, 0, 0));
}

void model3d_showmodel() {
  kit::IGrSelect(kit::target_window, iwin_gl);
  kit::IGrColourN(colorlines);
  kit::W3dLight(litxpos, litypos, litzpos);
  kit::W3dEye(obsxpos, obsypos, obszpos);
  kit::WglShow(method);
  kit::WglSwapBuffers();
}

void w3dm_makearrow() {
  const std::array<float, 4> shaft_pos{0.02f, 0.02f, 0.3f, 0.3f};
  const std::array<float, 4> shaft_rad{0.0f, 0.02f, 0.02f, 0.0f};
  kit::W3dRevolve(shaft_rad, shaft_pos, 12);
  const std::array<float, 3> cone_pos{0.3f, 0.3f, 0.5f};
  const std::array<float, 3> cone_rad{0.0f, 0.04f, 0.0f};
  kit::W3dRevolve(cone_rad, cone_pos, 12);
}

}  // namespace tessaryne
